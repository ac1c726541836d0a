#pragma once
// Adds a route to the system's routing table with the route tool of iproute2. The tool is
// started directly (no shell) and not waited for; a background thread reaps it.

#include <string>

namespace ombrix::platform {

// Starts "ip route add DESTINATION/PREFIX via GATEWAY". The texts must be checked dotted
// addresses (the caller's job); they go to the tool as separate arguments. True when the tool
// was started; its own success is not observed.
bool StartRouteAdd(const std::string& destination, int prefixLength, const std::string& gateway);

// The route tool that StartRouteAdd runs; empty when none is installed.
std::string RouteToolPath();

}  // namespace ombrix::platform
