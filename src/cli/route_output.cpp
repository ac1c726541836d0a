/*
 * Turns route lists into JSON arrays in the order of the input, for the commands to place in their
 * results.
 */
#include "cli/route_output.h"

#include "core/common/terminal_text.h"

#include <cstdio>

namespace ombrix::cli {

nlohmann::ordered_json RouteEntryList(const std::vector<session::RouteEntry>& entries)
{
    // Made an array explicitly: a default JSON value is null, and an empty list would then print
    // as null instead of [].
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& e : entries) out.push_back({{"destination", e.destination}, {"mask", e.mask}});
    return out;
}

nlohmann::ordered_json RefusedRouteList(const std::vector<session::RouteRefusal>& refused)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : refused) {
        // Only this terminal line has its control characters spelled out; the JSON entry keeps
        // destination and mask unaltered.
        std::fprintf(stderr, "ombrix-cli: route %s %s: %s\n",
                     common::TerminalSafeText(r.entry.destination).c_str(),
                     common::TerminalSafeText(r.entry.mask).c_str(), r.reason.c_str());
        out.push_back(
            {{"destination", r.entry.destination}, {"mask", r.entry.mask}, {"reason", r.reason}});
    }
    return out;
}

}  // namespace ombrix::cli
