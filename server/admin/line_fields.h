#pragma once
// Applies the line options of the command line (--address, --kind, --groups, --tiers, --rtt) to
// a line record.

#include "server/admin/command_options.h"
#include "server/rules/field_rules.h"
#include "server/storage/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

inline const std::vector<std::string_view> kLineFieldOptions = {"--address", "--kind", "--groups",
                                                                "--tiers", "--rtt"};

// Changes only the fields whose option was given. Returns done, or the reason a
// value is not acceptable.
FieldCheck ApplyLineOptions(const CommandOptions& options, Line& line);

}  // namespace ombrix::server
