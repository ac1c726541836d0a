/*
 * Pins down how address texts are judged before they become a route, and how a tunnel address is
 * picked from a host's list. Table rows feed the dotted-address check and the netmask conversion,
 * and the route request is then tested on good and bad texts of both kinds. The picking works on
 * two lists, a snapshot taken earlier and the addresses seen later: the answer is the first 172
 * address that the snapshot lacks. The inputs are literal texts and no test depends on another.
 */
#include "core/net/ipv4_text.h"
#include "core/net/route_helper.h"
#include "core/net/tunnel_address.h"

#include <gtest/gtest.h>

namespace ombrix::net {
namespace {

TEST(DottedIpv4, AcceptsExactlyFourNumbersUpTo255)
{
    // A number is judged by its digits as well as its value: 0255 fails for having four digits,
    // 256 for being above 255. Signs, blanks, a stray dot or a suffix fail too, so the whole text
    // has to be the address.
    const std::pair<const char*, bool> cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"61.152.0.0", true},
        {"010.001.000.009", true},  // up to three digits each, leading zeros included
        {"172.20.1.5", true},
        {"", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"255.255.255.256", false},
        {"1.2.3.0255", false},  // four digits
        {"1..2.3", false},
        {"1.2.3.4.", false},
        {".1.2.3.4", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"1.2.3.-4", false},
        {"1.2.3.+4", false},
        {"1.2.3.a", false},
        {"0x1.2.3.4", false},
        {"1.2.3.4/24", false},
        {"localhost", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsDottedIpv4(text), valid) << text;
    // The explicit length 8 keeps the NUL inside the view. A plain literal would be measured up to
    // the NUL and leave the valid text 1.2.3.4.
    EXPECT_FALSE(IsDottedIpv4(std::string_view("1.2.3.4\0", 8)));
}

TEST(NetmaskPrefixLength, OnlyContiguousMasks)
{
    const std::pair<const char*, int> cases[] = {
        {"255.255.0.0", 16},
        {"255.255.255.255", 32},
        {"0.0.0.0", 0},
        {"255.255.255.0", 24},
        {"255.128.0.0", 9},
        {"255.255.255.254", 31},
        {"128.0.0.0", 1},
        {"255.255.255.256", -1},
        {"255.0.255.0", -1},
        {"0.255.255.255", -1},
        {"255.255.0.1", -1},
        {"255.255.0", -1},
        {"", -1},
    };
    for (const auto& [mask, length] : cases) {
        const auto got = NetmaskPrefixLength(mask);
        // A negative length in the table stands for "no value", which must stay distinct from the
        // valid length 0 of 0.0.0.0.
        if (length < 0) {
            EXPECT_FALSE(got.has_value()) << mask;
        } else {
            EXPECT_EQ(got, length) << mask;
        }
    }
}

TEST(RouteRequest, BuiltOnlyFromValidTexts)
{
    const auto route = MakeRouteRequest("61.152.0.0", "255.255.0.0", "172.20.1.5");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->destination, "61.152.0.0");
    EXPECT_EQ(route->prefixLength, 16);
    EXPECT_EQ(route->gateway, "172.20.1.5");

    // The texts come back rewritten without their leading zeros: 061 becomes 61, and 020 becomes
    // 20, not the 16 of an octal reading.
    const auto leadingZeros = MakeRouteRequest("061.152.000.000", "255.255.0.0", "172.020.1.05");
    ASSERT_TRUE(leadingZeros);  // decimal, so the route tool must not read them as octal
    EXPECT_EQ(leadingZeros->destination, "61.152.0.0");
    EXPECT_EQ(leadingZeros->gateway, "172.20.1.5");

    // One bad text of the three is enough to refuse the whole request, and text after a valid
    // address makes it a bad one.
    const char* invalid[][3] = {
        {"61.152.0.0", "255.255.0.0", ""},
        {"61.152.0.0", "255.255.255.256", "172.20.1.5"},
        {"61.152.0.0.1", "255.255.0.0", "172.20.1.5"},
        {"61.152.0.0", "255.0.255.0", "172.20.1.5"},
        {"61.152.0.0", "255.255.0.0", "172.20.1.5; reboot"},
        {"61.152.0.0 dev lo", "255.255.0.0", "172.20.1.5"},
        {"", "", ""},
    };
    for (const auto& texts : invalid)
        EXPECT_FALSE(MakeRouteRequest(texts[0], texts[1], texts[2]))
            << texts[0] << " " << texts[1] << " " << texts[2];
}

TEST(TunnelAddress, BeginsWith172IsAFourCharacterTest)
{
    EXPECT_TRUE(BeginsWith172("172.217.3.4"));
    EXPECT_TRUE(BeginsWith172("172.16.0.1"));
    EXPECT_FALSE(BeginsWith172("1720.1.1.1"));
    EXPECT_FALSE(BeginsWith172("17.2.1.1"));
    EXPECT_FALSE(BeginsWith172("10.172.0.1"));
    EXPECT_FALSE(BeginsWith172("172"));
}

TEST(TunnelAddress, SnapshotKeepsThe172AddressesInOrder)
{
    const std::vector<std::string> host = {"127.0.0.1", "172.20.1.5", "192.168.1.4", "1720.1.1.1",
                                           "172.16.0.15"};
    EXPECT_EQ(SelectTunnelSnapshot(host), (TunnelSnapshot{"172.20.1.5", "172.16.0.15"}));
    EXPECT_TRUE(SelectTunnelSnapshot({"127.0.0.1", "10.0.0.2"}).empty());
}

TEST(TunnelAddress, FirstNew172AddressByWholeText)
{
    struct Case
    {
        TunnelSnapshot before;
        std::vector<std::string> after;
        std::string expected;
    };
    const Case cases[] = {
        {{}, {"127.0.0.1", "172.20.1.5"}, "172.20.1.5"},
        {{"172.16.0.15"}, {"172.16.0.15", "172.16.0.1"}, "172.16.0.1"},
        {{"172.16.0.1"}, {"172.16.0.15", "172.16.0.1"}, "172.16.0.15"},
        {{"172.16.0.15"}, {"172.16.0.15"}, ""},
        {{}, {"10.8.0.2", "192.168.0.3"}, ""},
        {{}, {"172.217.3.4", "172.20.1.5"}, "172.217.3.4"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectTunnelAddress(c.after, c.before), c.expected);
}

}  // namespace
}  // namespace ombrix::net
