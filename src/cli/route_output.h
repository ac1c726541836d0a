#pragma once
// The game's ranges as the commands print them: the ranges changed, and those the routing
// table refused with the system's reason.

#include "core/session/route_list.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace ombrix::cli {

nlohmann::ordered_json RouteEntryList(const std::vector<session::RouteEntry>& entries);

// [{"destination", "mask", "reason"}, …]; each refusal also goes to standard error as a line.
nlohmann::ordered_json RefusedRouteList(const std::vector<session::RouteRefusal>& refused);

}  // namespace ombrix::cli
