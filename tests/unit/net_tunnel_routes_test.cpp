// Which of the kernel's routes lead through the tunnel: those on its interface or through its
// address, without the full mode's default route and the link's own route to its far end.

#include "core/net/tunnel_routes.h"

#include <gtest/gtest.h>

namespace ombrix::net {
namespace {

TEST(TunnelRoutes, RoutesOnTheTunnelOrThroughItsAddress)
{
    const std::vector<platform::KernelRoute> table = {
        {"eth0", "0.0.0.0", 0, "192.168.0.1"},
        {"eth0", "192.168.0.0", 24, ""},
        {"eth0", "203.0.113.9", 32, "192.168.0.1"},  // the VPN server, beside the tunnel
        {"ppp0", "0.0.0.0", 0, ""},                  // the full mode's default route
        {"ppp0", "172.16.100.1", 32, ""},            // the link's far end
        {"ppp0", "61.152.0.0", 16, "172.16.100.5"},  // added by the route helper
        {"ppp0", "222.73.64.0", 18, ""},             // added by NetworkManager
        {"ppp0", "172.16.100.7", 32, ""},            // a host route that is not the far end
        {"eth1", "198.51.100.0", 24, "172.16.100.5"},
        {"ppp0", "61.152.0.0", 16, ""},  // the same route again counts once
    };
    const std::vector<platform::RasRoute> expected = {
        {"61.152.0.0", 16}, {"222.73.64.0", 18}, {"172.16.100.7", 32}, {"198.51.100.0", 24}};
    EXPECT_EQ(SelectTunnelRoutes(table, "ppp0", "172.16.100.5", "172.16.100.1"), expected);
    // Without the interface (the address was not found on an adapter): only what goes through
    // the address.
    EXPECT_EQ(SelectTunnelRoutes(table, "", "172.16.100.5", "172.16.100.1"),
              (std::vector<platform::RasRoute>{{"61.152.0.0", 16}, {"198.51.100.0", 24}}));
    EXPECT_TRUE(SelectTunnelRoutes(table, "", "", "").empty());
    EXPECT_TRUE(TunnelRoutes("", "").empty());
}

}  // namespace
}  // namespace ombrix::net
