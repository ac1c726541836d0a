// The kernel's routing table as /proc/net/route lists it: addresses as 32-bit words in the
// host's byte order, flags telling a gateway, masks as prefix lengths; lines of another form.

#include "core/platform/kernel_routes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ombrix::platform {
namespace {

// An address as the kernel prints it: the word its bytes make in memory, in hexadecimal.
std::string Word(const char* dotted)
{
    in_addr address{};
    EXPECT_EQ(::inet_pton(AF_INET, dotted, &address), 1) << dotted;
    std::uint32_t word = 0;
    std::memcpy(&word, &address, sizeof word);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string Line(const char* interface, const char* destination, const char* gateway,
                 const char* flags, const char* mask)
{
    return std::string(interface) + "\t" + Word(destination) + "\t" + Word(gateway) + "\t" + flags +
           "\t0\t0\t100\t" + Word(mask) + "\t0\t0\t0\n";
}

TEST(KernelRoutes, ReadsTheKernelsLines)
{
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" +
        Line("eth0", "0.0.0.0", "192.168.0.1", "0003", "0.0.0.0") +
        Line("eth0", "192.168.0.0", "0.0.0.0", "0001", "255.255.255.0") +
        Line("ppp0", "61.152.0.0", "172.16.100.5", "0003", "255.255.0.0") +
        Line("ppp0", "172.16.100.1", "0.0.0.0", "0005", "255.255.255.255") +
        // not a route: too few fields, a word that is no number, a mask with a hole
        "ppp0\t0000983D\t00000000\n" +
        "ppp0\tXXXXXXXX\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n" +
        Line("ppp0", "10.0.0.0", "0.0.0.0", "0001", "255.0.255.0");
    const std::vector<KernelRoute> expected = {
        {"eth0", "0.0.0.0", 0, "192.168.0.1"},
        {"eth0", "192.168.0.0", 24, ""},
        {"ppp0", "61.152.0.0", 16, "172.16.100.5"},
        {"ppp0", "172.16.100.1", 32, ""},
    };
    EXPECT_EQ(ParseIpv4RouteTable(table), expected);
    EXPECT_TRUE(ParseIpv4RouteTable("").empty());
    // The header alone, or a table without one: its first line is never a route.
    EXPECT_TRUE(
        ParseIpv4RouteTable(Line("eth0", "0.0.0.0", "192.168.0.1", "0003", "0.0.0.0")).empty());
}

}  // namespace
}  // namespace ombrix::platform
