#pragma once
// Applies the line options of the command line (--address, --kind, --groups, --tiers, --rtt) to
// a line record.

#include "server/admin/command_options.h"
#include "server/storage/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

inline const std::vector<std::string_view> kLineFieldOptions = {"--address", "--kind", "--groups",
                                                                "--tiers", "--rtt"};

// Changes only the fields whose option was given. Returns an empty string, or the reason a
// value is not acceptable.
std::string ApplyLineOptions(const CommandOptions& options, Line& line);

}  // namespace ombrix::server
