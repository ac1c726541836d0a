// Which addresses of the service's list become lines, and the records left out of the tables.

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/data_scramble.h"
#include "core/catalogue/line_address.h"
#include "core/catalogue/server_list_parser.h"
#include "support/trace_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::catalogue {
namespace {

constexpr LineAddressRules kStrict{};
constexpr LineAddressRules kLoopbackLines{true};

struct AddressCase
{
    std::string address;
    bool line;          // under the strict rules
    bool loopbackLine;  // from a service on loopback
};

const AddressCase kAddresses[] = {
    // Unicast addresses, written the one plain way.
    {"1.2.3.4", true, true},
    {"10.0.0.1", true, true},
    {"192.168.1.200", true, true},
    {"223.255.255.254", true, true},
    {"1.0.0.0", true, true},
    {"126.255.255.255", true, true},
    {"128.0.0.1", true, true},
    {"169.253.1.1", true, true},
    {"169.255.1.1", true, true},
    // Not a line's.
    {"0.0.0.0", false, false},
    {"0.1.2.3", false, false},
    {"127.0.0.1", false, true},
    {"127.0.0.9", false, true},
    {"127.255.255.254", false, true},
    {"169.254.0.1", false, false},
    {"169.254.255.255", false, false},
    {"224.0.0.1", false, false},
    {"239.255.255.255", false, false},
    {"240.0.0.1", false, false},
    {"255.255.255.255", false, false},
    // Another spelling of an address, or none.
    {"", false, false},
    {"010.1.1.1", false, false},
    {"1.2.3", false, false},
    {"1.2.3.4.5", false, false},
    {"256.1.1.1", false, false},
    {"1.2.3.4.", false, false},
    {".1.2.3.4", false, false},
    {"1..2.3", false, false},
    {"0x7f.1", false, false},
    {"0x7f000001", false, false},
    {"2130706433", false, false},
    {"a.0x10", false, false},
    {"example.123", false, false},
    // Host names.
    {"vpn.example.com", true, true},
    {"VPN-1.Example.NET", true, true},
    {"a", true, true},
    {"x1", true, true},
    {"1x.example", true, true},
    {"0x7g", true, true},
    {"a-b.c-d", true, true},
    {std::string(49, 'a'), true, true},
    {"localhost", false, true},
    {"LocalHost", false, true},
    {"vpn.localhost", false, true},
    {"localhost.example.com", true, true},
    // Not host names.
    {"127.0.0.9\nlns = 6.6.6.6", false, false},
    {"vpn.example.com\n", false, false},
    {"vpn example.com", false, false},
    {"vpn_1.example.com", false, false},
    {"-vpn.example.com", false, false},
    {"vpn-.example.com", false, false},
    {"vpn..example.com", false, false},
    {"vpn.example.com.", false, false},
    {".example.com", false, false},
    {"vpn.example.com:1701", false, false},
    {"user@vpn.example.com", false, false},
    {"[::1]", false, false},
    {"::1", false, false},
    {"线路.example.com", false, false},
    {"xn--fiq228c.example.com", true, true},
    {std::string(50, 'a'), false, false},  // longer than the column: cut, it would be another
    {std::string(64, 'a') + ".com", false, false},
};

TEST(LineAddresses, OnlyUnicastAddressesAndHostNamesAreLines)
{
    for (const AddressCase& c : kAddresses) {
        for (const auto& [rules, line] :
             {std::pair{kStrict, c.line}, std::pair{kLoopbackLines, c.loopbackLine}}) {
            SCOPED_TRACE("\"" + c.address + "\", loopback " + (rules.loopback ? "yes" : "no"));
            // Within the column the refusal decides; the parser adds the column's width.
            if (c.address.size() <= kAddressUnits)
                EXPECT_EQ(LineAddressRefusal(c.address, rules).empty(), line)
                    << LineAddressRefusal(c.address, rules);
            // "-" and ":" separate the fields and records of the list, ";" the cache's records:
            // such an address cannot be sent whole.
            if (c.address.find_first_of("-:;") != std::string::npos) continue;
            EXPECT_EQ(ParseServerList("n-" + c.address + "-1-1-3-x-0", rules).size(),
                      line ? 1u : 0u);
            EXPECT_EQ(DecodeCatalogueCache(ScrambleWithOffset("n-" + c.address + "-1-3-0;"), rules)
                          .servers.size(),
                      line ? 1u : 0u);
        }
    }
    // The rules of a longer name, past what the column holds.
    EXPECT_EQ(LineAddressRefusal(std::string(63, 'a') + "." + std::string(63, 'b'), kStrict), "");
    EXPECT_NE(LineAddressRefusal(std::string(64, 'a') + ".com", kStrict), "");
    std::string longest;
    while (longest.size() < 253) longest += longest.empty() ? "a" : ".a";
    EXPECT_EQ(longest.size(), 253u);
    EXPECT_EQ(LineAddressRefusal(longest, kStrict), "");
    EXPECT_NE(LineAddressRefusal(longest + "a", kStrict), "");
}

TEST(LineAddresses, LoopbackLinesOnlyFromAServiceOnLoopback)
{
    const struct
    {
        const char* serviceBase;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:8080/newip/", true},
        {"http://127.0.0.1/newip/", true},
        {"https://127.1.2.3:443/", true},
        {"127.0.0.1:8080/newip/", true},
        {"http://10.0.0.1:8080/newip/", false},
        {"http://service.example.com/newip/", false},
        {"http://localhost:8080/newip/", false},
        {"http://127.0.0.1.example.com/newip/", false},
        {"http://user@127.0.0.1/newip/", false},
        {"http://0127.0.0.1/newip/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineAddressRulesFor(c.serviceBase).loopback, c.loopback) << c.serviceBase;
}

// The lines a hostile list might send: each is left out with its reason in the trace; the
// others keep their order, and only their addresses reach the address table.
TEST(LineAddresses, OddLinesAreLeftOutOfTheTablesAndTraced)
{
    const std::string odd[] = {"127.0.0.9\nlns = 6.6.6.6",
                               "0.0.0.0",
                               "255.255.255.255",
                               "224.0.0.1",
                               "169.254.1.1",
                               "127.0.0.9"};
    std::string reply = "good1-192.0.2.1-1-1-3-x-0";
    std::string cache = "good1-192.0.2.1-1-3-0;";
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        reply += ":odd" + std::to_string(i) + "-" + odd[i] + "-1-1-3-x-0";
        cache += "odd" + std::to_string(i) + "-" + odd[i] + "-1-3-0;";
    }
    reply += ":good2-vpn.example.com-1-1-3-x-0";
    cache += "good2-vpn.example.com-1-3-0;";

    const test::TraceRecording trace;
    const ServerList parsed = ParseServerList(reply, kStrict);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].name, "good1");
    EXPECT_EQ(parsed[1].name, "good2");
    const CatalogueCache read = DecodeCatalogueCache(ScrambleWithOffset(cache), kStrict);
    EXPECT_EQ(read.servers, parsed);
    EXPECT_EQ(read.addresses, (AddressList{{"192.0.2.1", 0}, {"vpn.example.com", 0}}));
    const std::string text = trace.Text();
    for (const char* part :
         {"catalogue: line left out (not a host name (only letters, digits, dots and hyphens)): "
          "odd0 "
          "127.0.0.9\\x0alns = 6.6.6.6\n",
          "(an address of this host (0.0.0.0/8)): odd1 0.0.0.0\n",
          "(a reserved or broadcast address): odd2 255.255.255.255\n",
          "(a multicast address): odd3 224.0.0.1\n", "(a link-local address): odd4 169.254.1.1\n",
          "(a loopback address): odd5 127.0.0.9\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    EXPECT_EQ(text.find("good"), std::string::npos) << text;
}

}  // namespace
}  // namespace ombrix::catalogue
