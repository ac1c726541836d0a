#pragma once
// Adds one route through a gateway (the tunnel address) with the system's route tool.

#include <optional>
#include <string>
#include <string_view>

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

// Starts adding the route and returns at once; invalid texts add nothing. The route is not
// persistent, and whether the route tool succeeds is not observed.
void AddRoute(std::string_view destination, std::string_view mask, std::string_view gateway);

}  // namespace ombrix::net
