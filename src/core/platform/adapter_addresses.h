#pragma once
// The IPv4 addresses of the host's network adapters, from the system's adapter list.

#include <string>
#include <vector>

namespace ombrix::platform {

struct AdapterAddress
{
    std::string adapter;  // interface name, e.g. "ppp0"
    std::string address;  // dotted text
};

// The addresses of every adapter that is up, in one fixed order: adapters by interface index,
// and the addresses of one adapter in the order the kernel lists them (oldest first). Empty
// when the list cannot be read.
std::vector<AdapterAddress> ListAdapterIpv4Addresses();

}  // namespace ombrix::platform
