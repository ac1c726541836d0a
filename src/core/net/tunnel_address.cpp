/*
 * Finds the address a dial added by comparing the host's addresses before and after it.
 * TakeTunnelSnapshot must run before the dial, and its result goes to FindTunnelAddress
 * afterwards; the two Select functions hold the rules and work on the given lists alone.
 */
#include "core/net/tunnel_address.h"

#include "core/net/ipv4_text.h"
#include "core/platform/adapter_addresses.h"

#include <algorithm>

namespace ombrix::net {

std::vector<std::string> HostAddresses()
{
    std::vector<std::string> addresses;
    for (platform::AdapterAddress& entry : platform::ListAdapterIpv4Addresses())
        addresses.push_back(std::move(entry.address));
    return addresses;
}

TunnelSnapshot SelectTunnelSnapshot(const std::vector<std::string>& hostAddresses)
{
    TunnelSnapshot snapshot;
    for (const std::string& address : hostAddresses)
        if (BeginsWith172(address)) snapshot.push_back(address);
    return snapshot;
}

std::string SelectTunnelAddress(const std::vector<std::string>& hostAddresses,
                                const TunnelSnapshot& snapshot)
{
    for (const std::string& address : hostAddresses) {
        if (!BeginsWith172(address)) continue;
        if (std::find(snapshot.begin(), snapshot.end(), address) == snapshot.end()) return address;
    }
    return {};
}

TunnelSnapshot TakeTunnelSnapshot()
{
    return SelectTunnelSnapshot(HostAddresses());
}

std::string FindTunnelAddress(const TunnelSnapshot& snapshot)
{
    return SelectTunnelAddress(HostAddresses(), snapshot);
}

}  // namespace ombrix::net
