#include "core/net/route_helper.h"

#include "core/net/ipv4_text.h"
#include "core/platform/route_table.h"

#include <cerrno>
#include <system_error>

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

std::vector<std::string> ChangeRoutes(bool add, const std::vector<RouteRequest>& requests)
{
    std::vector<platform::RouteSpec> specs;
    specs.reserve(requests.size());
    for (const RouteRequest& r : requests)
        specs.push_back({r.destination, r.prefixLength, r.gateway});
    const std::vector<int> errors = platform::ChangeRoutes(
        add ? platform::RouteChange::Add : platform::RouteChange::Remove, specs);
    std::vector<std::string> reasons;
    reasons.reserve(errors.size());
    for (const int error : errors)
        reasons.push_back(error == 0 ? std::string() : std::generic_category().message(error));
    return reasons;
}

std::string AddRoute(std::string_view destination, std::string_view mask, std::string_view gateway)
{
    const auto request = MakeRouteRequest(destination, mask, gateway);
    if (!request) return std::generic_category().message(EINVAL);
    return ChangeRoutes(true, {*request}).front();
}

}  // namespace ombrix::net
