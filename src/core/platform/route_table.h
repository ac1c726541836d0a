#pragma once
// Adds and removes IPv4 routes of the main routing table through rtnetlink, many routes to a
// message batch, and reports the kernel's answer for each route. No route tool is started.

#include <string>
#include <vector>

namespace ombrix::platform {

enum class RouteChange
{
    Add,     // "ip route add DESTINATION/PREFIX via GATEWAY": fails when the route exists
    Remove,  // "ip route del DESTINATION/PREFIX via GATEWAY"
};

struct RouteSpec
{
    std::string destination;  // a checked dotted IPv4 address (the caller's job)
    int prefixLength = 0;
    std::string gateway;  // likewise
};

// Applies the change to every route and waits for the kernel's answers: one error number per
// route, in the order given, 0 where the kernel took the change. A route whose texts do not
// parse gets EINVAL without reaching the kernel; where no netlink socket opens, every route
// gets that error, and ELIBACC where libmnl cannot be loaded (it is loaded with the first call,
// not with the program). Not persistent.
std::vector<int> ChangeRoutes(RouteChange change, const std::vector<RouteSpec>& routes);

}  // namespace ombrix::platform
