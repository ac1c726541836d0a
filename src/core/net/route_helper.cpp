/*
 * Turns three texts into a checked route request and hands it to the system's route command.
 */
#include "core/net/route_helper.h"

#include "core/net/ipv4_text.h"
#include "core/platform/route_command.h"

namespace ombrix::net {

std::optional<RouteRequest> MakeRouteRequest(std::string_view destination, std::string_view mask,
                                             std::string_view gateway)
{
    const auto destinationNumbers = ParseDottedIpv4(destination);
    const auto prefixLength = NetmaskPrefixLength(mask);
    const auto gatewayNumbers = ParseDottedIpv4(gateway);
    // These test whether a value is present, not what it is: a prefix length of 0 passes.
    if (!destinationNumbers || !prefixLength || !gatewayNumbers) return std::nullopt;
    // Built from the parsed numbers, so the caller's own spelling does not reach the route
    // command.
    return RouteRequest{CanonicalIpv4(*destinationNumbers), *prefixLength,
                        CanonicalIpv4(*gatewayNumbers)};
}

void AddRoute(std::string_view destination, std::string_view mask, std::string_view gateway)
{
    const auto request = MakeRouteRequest(destination, mask, gateway);
    if (!request) return;
    platform::StartRouteAdd(request->destination, request->prefixLength, request->gateway);
}

}  // namespace ombrix::net
