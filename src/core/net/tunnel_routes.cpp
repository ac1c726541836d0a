/*
 * Picks the tunnel's routes out of the kernel's table in two steps: the adapter holding the tunnel
 * address is found first, then its name and that address filter the table.
 */
#include "core/net/tunnel_routes.h"

#include "core/platform/adapter_addresses.h"

#include <algorithm>

namespace ombrix::net {

std::vector<platform::RasRoute> SelectTunnelRoutes(const std::vector<platform::KernelRoute>& table,
                                                   std::string_view tunnelInterface,
                                                   std::string_view tunnelAddress,
                                                   std::string_view peer)
{
    std::vector<platform::RasRoute> routes;
    for (const platform::KernelRoute& route : table) {
        const bool onTunnel = !tunnelInterface.empty() && route.interface == tunnelInterface;
        // A route without a gateway has an empty text here, so an empty tunnel address would
        // otherwise match every such route.
        const bool viaTunnel = !tunnelAddress.empty() && route.gateway == tunnelAddress;
        if (!onTunnel && !viaTunnel) continue;
        if (route.prefixLength == 0) continue;
        // A /32 to the peer that does have a gateway is kept.
        if (route.prefixLength == 32 && route.gateway.empty() && route.destination == peer)
            continue;
        const platform::RasRoute found{route.destination, route.prefixLength};
        if (std::find(routes.begin(), routes.end(), found) == routes.end()) routes.push_back(found);
    }
    return routes;
}

std::vector<platform::RasRoute> TunnelRoutes(std::string_view tunnelAddress, std::string_view peer)
{
    if (tunnelAddress.empty()) return {};
    std::string interface;
    // With no match the name stays empty and only the gateway test can select routes.
    for (const platform::AdapterAddress& a : platform::ListAdapterIpv4Addresses())
        if (a.address == tunnelAddress) interface = a.adapter;
    return SelectTunnelRoutes(platform::ListIpv4Routes(), interface, tunnelAddress, peer);
}

}  // namespace ombrix::net
