#pragma once
// Applies the account options of the command line (--validity, --balance, --tier, --group,
// --service, --online, --disabled) to an account record.

#include "server/admin/command_options.h"
#include "server/rules/field_rules.h"
#include "server/storage/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

inline const std::vector<std::string_view> kAccountFieldOptions = {
    "--validity", "--balance", "--tier", "--group", "--service", "--online", "--disabled"};

// Changes only the fields whose option was given. Returns done, or the reason a
// value is not acceptable (the account may then be partly changed).
FieldCheck ApplyAccountOptions(const CommandOptions& options, Account& account);

}  // namespace ombrix::server
