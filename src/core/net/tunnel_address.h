#pragma once
// The tunnel's local address: a "172." address of the host that was not there before the dial.
// Both lookups read the host's IPv4 addresses from the adapter list, in the same fixed order.

#include <string>
#include <vector>

namespace ombrix::net {

using TunnelSnapshot = std::vector<std::string>;

// Taken just before the dial: every host address that begins with "172.", in order.
TunnelSnapshot TakeTunnelSnapshot();

// After the dial: the first host address that begins with "172." and is not, as a whole text,
// one of the snapshot's; empty when there is none.
std::string FindTunnelAddress(const TunnelSnapshot& snapshot);

// The same two rules over a given list of host addresses.
TunnelSnapshot SelectTunnelSnapshot(const std::vector<std::string>& hostAddresses);
std::string SelectTunnelAddress(const std::vector<std::string>& hostAddresses,
                                const TunnelSnapshot& snapshot);

// The host's IPv4 addresses as dotted texts, in the order both lookups use.
std::vector<std::string> HostAddresses();

}  // namespace ombrix::net
