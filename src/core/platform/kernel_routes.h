#pragma once
// The kernel's IPv4 routing table (its main table, as /proc/net/route lists it): what is routed
// through an interface once a dial is up, whoever added it.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

struct KernelRoute
{
    std::string interface;    // e.g. "ppp0"
    std::string destination;  // dotted text
    int prefixLength = 0;
    std::string gateway;  // dotted text; empty: none (a route on the link itself)

    bool operator==(const KernelRoute&) const = default;
};

// The routes of a text in /proc/net/route's format (a header line, then one route a line:
// interface, destination, gateway, flags, …, mask, with the addresses as the kernel's 32-bit
// words in hexadecimal). Lines that do not have that form are skipped.
std::vector<KernelRoute> ParseIpv4RouteTable(std::string_view text);

// The routes in force; empty when the table cannot be read.
std::vector<KernelRoute> ListIpv4Routes();

}  // namespace ombrix::platform
