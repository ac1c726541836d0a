#pragma once
// Adds and removes routes through a gateway (the tunnel address) in the system's routing table,
// one route or a whole game's ranges in one batch, with the kernel's answer for each.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::net {

struct RouteRequest
{
    std::string destination;  // dotted, without leading zeros
    int prefixLength = 0;
    std::string gateway;
};

// The route AddRoute would add, or nothing when the destination or the gateway is not a dotted
// IPv4 text, or the mask is not a dotted netmask of contiguous ones.
std::optional<RouteRequest> MakeRouteRequest(std::string_view destination, std::string_view mask,
                                             std::string_view gateway);

// Adds (`add`) or removes every route and waits for the answers: one text per request, in the
// order given, empty where the routing table took the change, else the system's reason
// ("File exists", "No such process", "Operation not permitted" …). Not persistent.
std::vector<std::string> ChangeRoutes(bool add, const std::vector<RouteRequest>& requests);

// Adds one route; invalid texts add nothing. Empty when the route was added, else why not.
std::string AddRoute(std::string_view destination, std::string_view mask, std::string_view gateway);

}  // namespace ombrix::net
