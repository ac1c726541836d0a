#pragma once
// The routes that lead through the tunnel once it is up, as the kernel has them: the game's
// routes that the route helper added and those NetworkManager added with the profile alike.

#include "core/platform/kernel_routes.h"
#include "core/platform/ras.h"

#include <string_view>
#include <vector>

namespace ombrix::net {

// Of a routing table: the routes on `tunnelInterface` or through `tunnelAddress`, without the
// default route (the full mode's) and the link's own host route to its far end (`peer`).
std::vector<platform::RasRoute> SelectTunnelRoutes(const std::vector<platform::KernelRoute>& table,
                                                   std::string_view tunnelInterface,
                                                   std::string_view tunnelAddress,
                                                   std::string_view peer);

// The same for the routes in force; the interface is the adapter that holds `tunnelAddress`.
// Empty without a tunnel address.
std::vector<platform::RasRoute> TunnelRoutes(std::string_view tunnelAddress, std::string_view peer);

}  // namespace ombrix::net
