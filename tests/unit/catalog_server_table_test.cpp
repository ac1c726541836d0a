#include "core/catalog/catalogue_cache.h"
#include "core/catalog/data_scramble.h"
#include "core/catalog/server_list_parser.h"
#include "core/catalog/server_table.h"
#include "core/platform/text_codec.h"

#include <gtest/gtest.h>

namespace ombrix::catalog {
namespace {

TEST(ServerListParser, ReadsRecordsAndTokens)
{
    const ServerList servers = ParseServerList("a-1.2.3.4-1-1,2-3,19-x-0:b-1.2.3.4-1-1-3-x-0");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0], (ServerRecord{"a", "1.2.3.4", "1,2", "3,19", 0}));
    EXPECT_EQ(servers[1], (ServerRecord{"b", "1.2.3.4", "1", "3", 0}));

    // Runs of "-" are one separator, a leading "-" is skipped; kind 2 means 250.
    EXPECT_EQ(ParseServerList("name--addr-1-g-t-x-0")[0],
              (ServerRecord{"name", "addr", "g", "t", 0}));
    EXPECT_EQ(ParseServerList("-n-a-1-g-t-x-37")[0].rtt, 37);
    // With kind 2 the 37 in the reply is dropped. The 1000 below shows that 250 is a fixed value
    // for this kind and no ceiling for kind 1.
    EXPECT_EQ(ParseServerList("n-a-2-g-t-x-37")[0].rtt, 250);
    EXPECT_EQ(ParseServerList("n-a-1-g-t-x-1000")[0].rtt, 1000);
}

TEST(ServerListParser, OddRepliesStayInsideTheLimits)
{
    EXPECT_TRUE(ParseServerList("").empty());
    // A trailing ":" and empty records add nothing; short records keep empty fields.
    const ServerList shortOnes = ParseServerList("n-a:::m:");
    // The text splits into "n-a", two empty pieces, "m" and an empty end, so just two records
    // remain.
    ASSERT_EQ(shortOnes.size(), 2u);
    EXPECT_EQ(shortOnes[0], (ServerRecord{"n", "a", "", "", 0}));
    EXPECT_EQ(shortOnes[1], (ServerRecord{"m", "", "", "", 0}));

    // All four texts are too long at once, which shows that cutting one field does not shift the
    // next. The round-trip does not fit an int and stops at the largest 32-bit value instead of
    // wrapping.
    const std::string longName(300, 'n');
    const ServerRecord cut =
        ParseServerList(longName + "-" + std::string(80, 'a') + "-1-" + std::string(80, 'g') + "-" +
                        std::string(150, 't') + "-x-99999999999")[0];
    EXPECT_EQ(cut.name.size(), kServerNameUnits);
    EXPECT_EQ(cut.address.size(), kAddressUnits);
    EXPECT_EQ(cut.groups.size(), kGroupsUnits);
    EXPECT_EQ(cut.tiers.size(), kTiersUnits);
    EXPECT_EQ(cut.rtt, 2147483647);

    std::string many;
    for (int i = 0; i < 250; ++i)
        many += "n" + std::to_string(i) + "-a" + std::to_string(i) + "-1-1-1-x-0:";
    const ServerList capped = ParseServerList(many);
    ASSERT_EQ(capped.size(), kMaxServers);
    // Names count from 0, so n199 is record 200: the first records stay and the later ones are
    // dropped.
    EXPECT_EQ(capped.back().name, "n199");
}

TEST(ServerListParser, BodyIsDecodedFromTheCodePage)
{
    const std::string body = "\xEF\xBB\xBF" + platform::Utf8ToAnsi("电信一区-127.0.0.2-1-1-3-x-0");
    EXPECT_EQ(ParseServerList(ServerListText(body))[0].name, "电信一区");
}

TEST(ServerTable, MergeSortAndRegroup)
{
    const ServerList servers = {
        {"A1", "A", "1", "3", 0}, {"B1", "B", "1", "3", 0}, {"A2", "A", "1", "3", 0}};
    AddressList addresses;
    for (const auto& s : servers) MergeAddress(addresses, s.address, s.rtt);
    ASSERT_EQ(addresses.size(), 2u);
    // The indexes rely on the order of first appearance: A is merged first, then B, and the second
    // A adds no entry.
    addresses[0].rtt = 40;  // A
    addresses[1].rtt = 20;  // B
    SortAddressTable(addresses);
    EXPECT_EQ(addresses, (AddressList{{"B", 20}, {"A", 40}}));
    // The records still hold 0 here, so the 20 and 40 expected below come from the address table.
    // A1 stays before A2 because records of one address keep their old order.
    const ServerList regrouped = ReorderServerTable(servers, addresses);
    ASSERT_EQ(regrouped.size(), 3u);
    EXPECT_EQ(regrouped[0], (ServerRecord{"B1", "B", "1", "3", 20}));
    EXPECT_EQ(regrouped[1], (ServerRecord{"A1", "A", "1", "3", 40}));
    EXPECT_EQ(regrouped[2], (ServerRecord{"A2", "A", "1", "3", 40}));

    // Addresses are compared exactly, case included.
    MergeAddress(addresses, "a", 0);
    EXPECT_EQ(addresses.size(), 3u);
}

TEST(ServerTable, ExchangeSortKeepsItsOwnOrderForEqualValues)
{
    // The exchange sort is not a stable sort: equal values can still move past each other when
    // a smaller value is exchanged with them. These orders are what it gives.
    AddressList a = {{"x", 30}, {"y", 10}, {"z", 30}, {"w", 0}};
    SortAddressTable(a);
    EXPECT_EQ(a, (AddressList{{"w", 0}, {"y", 10}, {"z", 30}, {"x", 30}}));
    // Here r changes places with p, which puts p behind q although both have 250.
    AddressList b = {{"p", 250}, {"q", 250}, {"r", 5}};
    SortAddressTable(b);
    EXPECT_EQ(b, (AddressList{{"r", 5}, {"q", 250}, {"p", 250}}));
}

TEST(CatalogueCache, RoundTripsRecordsAndRoundTrips)
{
    // The last two records share an address but differ in round-trip, to show which value the
    // rebuilt address table keeps.
    const ServerList servers = {{"电信一区", "127.0.0.2", "1,2", "3,19", 30},
                                {"b", "10.0.0.1", "1", "19", 12},
                                {"c", "10.0.0.1", "2", "3", -5}};
    const std::string stored = EncodeCatalogueCache(servers);
    const std::string plain = UnscrambleWithOffset(stored);
    // A record ends in a semicolon and has no kind or "x" field. In "3--5" the first hyphen is the
    // separator and the second the minus sign, so the cache reader must not join runs of hyphens
    // as the reply parser does.
    EXPECT_EQ(plain, platform::Utf8ToAnsi("电信一区") +
                         "-127.0.0.2-1,2-3,19-30;b-10.0.0.1-1-19-12;c-10.0.0.1-2-3--5;");
    EXPECT_NE(stored, plain);
    const CatalogueCache cache = DecodeCatalogueCache(stored);
    EXPECT_EQ(cache.servers, servers);
    // The address table keeps the 12 that came first; the later -5 stays in its record only.
    EXPECT_EQ(cache.addresses, (AddressList{{"127.0.0.2", 30}, {"10.0.0.1", 12}}));
}

TEST(CatalogueCache, ReaderStaysInsideItsLimits)
{
    EXPECT_TRUE(DecodeCatalogueCache("").servers.empty());
    // Bytes after the last ";" are ignored; a field over 199 bytes keeps its first 199.
    const std::string plain = "a-b-c-d-1;" + std::string(500, 'x') + "-b-c-d-2;tail-no-end";
    const CatalogueCache cache = DecodeCatalogueCache(ScrambleWithOffset(plain));
    ASSERT_EQ(cache.servers.size(), 2u);
    EXPECT_EQ(cache.servers[1].name, std::string(199, 'x'));
    EXPECT_EQ(cache.servers[1].rtt, 2);

    // Only the first 20000 bytes count, and no more than 200 records.
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "n-a" + std::to_string(i) + "-1-1-7;";
    const CatalogueCache capped = DecodeCatalogueCache(ScrambleWithOffset(big));
    EXPECT_EQ(capped.servers.size(), kMaxServers);
    EXPECT_EQ(capped.addresses.size(), kMaxAddresses);

    // This text is passed in without scrambling. Decoding lowers each q by 1F to R, so there is
    // still no semicolon and no record.
    std::string noSeparators(50000, 'q');
    EXPECT_TRUE(DecodeCatalogueCache(noSeparators).servers.empty());
}

TEST(CatalogueCache, WriterKeepsWholeRecordsUnderItsLimit)
{
    ServerList servers;
    // All 200 records would need 72780 bytes, far over the limit, so the writer has to stop early.
    // The semicolon at the end shows that it stopped between two records.
    for (int i = 0; i < 200; ++i)
        servers.push_back({std::string(199, 'n'), "10.0.0." + std::to_string(i),
                           std::string(49, '1'), std::string(99, '3'), i});
    const std::string plain = UnscrambleWithOffset(EncodeCatalogueCache(servers));
    EXPECT_LE(plain.size(), kCacheWriteLimit);
    EXPECT_EQ(plain.back(), ';');
}

}  // namespace
}  // namespace ombrix::catalog
