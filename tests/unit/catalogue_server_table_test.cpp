#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/data_scramble.h"
#include "core/catalogue/server_list_parser.h"
#include "core/catalogue/server_table.h"
#include "core/text/text_codec.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix::catalogue {
namespace {

// The rules for a service on loopback, whose lines may be loopback addresses too.
constexpr LineAddressRules kLoopbackLines{true};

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
    EXPECT_EQ(ParseServerList("n-a-2-g-t-x-37")[0].rtt, 250);
    EXPECT_EQ(ParseServerList("n-a-1-g-t-x-1000")[0].rtt, 1000);
}

TEST(ServerListParser, OddRepliesStayInsideTheLimits)
{
    EXPECT_TRUE(ParseServerList("").empty());
    // A trailing ":" and empty records add nothing; short records keep empty fields, but one
    // without an address is no line.
    const ServerList shortOnes = ParseServerList("n-a:::m:");
    ASSERT_EQ(shortOnes.size(), 1u);
    EXPECT_EQ(shortOnes[0], (ServerRecord{"n", "a", "", "", 0}));

    const std::string longName(300, 'n');
    const ServerList cuts = ParseServerList(longName + "-a-1-" + std::string(80, 'g') + "-" +
                                            std::string(150, 't') + "-x-99999999999");
    ASSERT_EQ(cuts.size(), 1u);
    const ServerRecord& cut = cuts[0];
    EXPECT_EQ(cut.name.size(), kServerNameUnits);
    EXPECT_EQ(cut.groups.size(), kGroupsUnits);
    EXPECT_EQ(cut.tiers.size(), kTiersUnits);
    EXPECT_EQ(cut.rtt, 2147483647);

    std::string many;
    for (int i = 0; i < 250; ++i)
        many += "n" + std::to_string(i) + "-a" + std::to_string(i) + "-1-1-1-x-0:";
    const ServerList capped = ParseServerList(many);
    ASSERT_EQ(capped.size(), kMaxServers);
    EXPECT_EQ(capped.back().name, "n199");
}

TEST(ServerListParser, ColumnsKeepTheirWidthExactly)
{
    struct Case
    {
        int column;  // 0 name, 1 address, 2 groups, 3 tiers
        std::string text;
        std::string kept;
    };
    const std::string dian = "电";
    auto times = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    const Case cases[] = {
        {0, std::string(198, 'n'), std::string(198, 'n')},
        {0, std::string(199, 'n'), std::string(199, 'n')},
        {0, std::string(200, 'n'), std::string(199, 'n')},
        {0, times(dian, 200), times(dian, 199)},  // UTF-16 units, not bytes
        // An address is never cut: a longer one is no line (LineAddresses below).
        {1, std::string(48, 'a'), std::string(48, 'a')},
        {1, std::string(49, 'a'), std::string(49, 'a')},
        {2, std::string(49, 'g'), std::string(49, 'g')},
        {2, std::string(50, 'g'), std::string(49, 'g')},
        {3, std::string(98, 't'), std::string(98, 't')},
        {3, std::string(99, 't'), std::string(99, 't')},
        {3, std::string(100, 't'), std::string(99, 't')},
    };
    for (const Case& c : cases) {
        std::string fields[] = {"n", "a", "g", "t"};
        fields[c.column] = c.text;
        const ServerList servers = ParseServerList(fields[0] + "-" + fields[1] + "-1-" + fields[2] +
                                                   "-" + fields[3] + "-x-0");
        ASSERT_EQ(servers.size(), 1u);
        const std::string* got[] = {&servers[0].name, &servers[0].address, &servers[0].groups,
                                    &servers[0].tiers};
        EXPECT_EQ(*got[c.column], c.kept) << "column " << c.column << ", " << c.text.size();
    }
}

TEST(ServerListParser, TwoHundredRecordsAtMost)
{
    for (const auto& [count, kept] : {std::pair{199, 199}, {200, 200}, {201, 200}}) {
        std::string reply;
        for (int i = 0; i < count; ++i)
            reply += (i ? ":n" : "n") + std::to_string(i) + "-a" + std::to_string(i) + "-1-1-1-x-0";
        const ServerList servers = ParseServerList(reply);
        ASSERT_EQ(servers.size(), static_cast<std::size_t>(kept)) << count;
        EXPECT_EQ(servers.back().name, "n" + std::to_string(kept - 1));
    }
}

TEST(ServerTable, AddressTableHoldsTwoHundredEntries)
{
    for (const auto& [count, kept] : {std::pair{199, 199}, {200, 200}, {201, 200}}) {
        AddressList addresses;
        for (int i = 0; i < count; ++i) MergeAddress(addresses, "a" + std::to_string(i), i);
        ASSERT_EQ(addresses.size(), static_cast<std::size_t>(kept)) << count;
        EXPECT_EQ(addresses.back(), (AddressEntry{"a" + std::to_string(kept - 1), kept - 1}));
    }
}

TEST(ServerListParser, BodyIsDecodedFromTheCodePage)
{
    const std::string body = "\xEF\xBB\xBF" + platform::Utf8ToAnsi("电信一区-127.0.0.2-1-1-3-x-0");
    EXPECT_EQ(ParseServerList(ServerListText(body), kLoopbackLines)[0].name, "电信一区");

    // A reply written out by hand: the byte-order mark, then GBK.
    const ServerList servers = ParseServerList(
        ServerListText(test::HexBytes("efbbbf b5e7d0c5d2bbc7f8 2d 3132372e302e302e32 2d 31 2d 31 2d"
                                      "332c3139 2d 78 2d 3330")),
        kLoopbackLines);
    EXPECT_EQ(servers, (ServerList{{"电信一区", "127.0.0.2", "1", "3,19", 30}}));
}

TEST(ServerTable, MergeSortAndRegroup)
{
    const ServerList servers = {
        {"A1", "A", "1", "3", 0}, {"B1", "B", "1", "3", 0}, {"A2", "A", "1", "3", 0}};
    AddressList addresses;
    for (const auto& s : servers) MergeAddress(addresses, s.address, s.rtt);
    ASSERT_EQ(addresses.size(), 2u);
    addresses[0].rtt = 40;  // A
    addresses[1].rtt = 20;  // B
    SortAddressTable(addresses);
    EXPECT_EQ(addresses, (AddressList{{"B", 20}, {"A", 40}}));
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
    AddressList b = {{"p", 250}, {"q", 250}, {"r", 5}};
    SortAddressTable(b);
    EXPECT_EQ(b, (AddressList{{"r", 5}, {"q", 250}, {"p", 250}}));
}

TEST(CatalogueCache, RoundTripsRecordsAndRoundTrips)
{
    const ServerList servers = {{"电信一区", "127.0.0.2", "1,2", "3,19", 30},
                                {"b", "10.0.0.1", "1", "19", 12},
                                {"c", "10.0.0.1", "2", "3", -5}};
    const std::string stored = EncodeCatalogueCache(servers);
    const std::string plain = UnscrambleWithOffset(stored);
    EXPECT_EQ(plain, platform::Utf8ToAnsi("电信一区") +
                         "-127.0.0.2-1,2-3,19-30;b-10.0.0.1-1-19-12;c-10.0.0.1-2-3--5;");
    EXPECT_NE(stored, plain);
    const CatalogueCache cache = DecodeCatalogueCache(stored, kLoopbackLines);
    EXPECT_EQ(cache.servers, servers);
    EXPECT_EQ(cache.addresses, (AddressList{{"127.0.0.2", 30}, {"10.0.0.1", 12}}));
}

// seti.dat as it lies on disk, written out by hand: the GBK record text
// "电信一区-127.0.0.2-1,2-3,19-30;b-10.0.0.1-1-19--5;" with every byte raised by 0x1F.
constexpr const char* kCacheFileHex =
    "d406efe4f1dae617 4c 5051564d4f4d4f4d51 4c 504b51 4c 524b5058 4c 524f 5a"
    "81 4c 504f4d4f4d4f4d50 4c 50 4c 5058 4c 4c 54 5a";

TEST(CatalogueCache, MatchesAFileWrittenOutByHand)
{
    const ServerList servers = {{"电信一区", "127.0.0.2", "1,2", "3,19", 30},
                                {"b", "10.0.0.1", "1", "19", -5}};
    EXPECT_EQ(EncodeCatalogueCache(servers), test::HexBytes(kCacheFileHex));
    const CatalogueCache cache =
        DecodeCatalogueCache(test::HexBytes(kCacheFileHex), kLoopbackLines);
    EXPECT_EQ(cache.servers, servers);
    EXPECT_EQ(cache.addresses, (AddressList{{"127.0.0.2", 30}, {"10.0.0.1", -5}}));
}

TEST(CatalogueCache, ReaderTakesTwentyThousandBytesAndTwoHundredRecords)
{
    // One record whose ";" is the file's last byte: counted only within the first 20000.
    for (const auto& [size, counted] : {std::pair{19999u, true}, {20000u, true}, {20001u, false}}) {
        const std::string tail = "-a-g-t-7;";
        const std::string plain = std::string(size - tail.size(), 'x') + tail;
        const CatalogueCache cache = DecodeCatalogueCache(ScrambleWithOffset(plain));
        ASSERT_EQ(cache.servers.size(), counted ? 1u : 0u) << size;
        if (counted) {
            EXPECT_EQ(cache.servers[0].name, std::string(199, 'x'));
            EXPECT_EQ(cache.servers[0].rtt, 7);
        }
    }
    for (const auto& [count, kept] : {std::pair{199, 199}, {200, 200}, {201, 200}}) {
        std::string plain;
        for (int i = 0; i < count; ++i) plain += "n-a" + std::to_string(i) + "-1-1-7;";
        const CatalogueCache cache = DecodeCatalogueCache(ScrambleWithOffset(plain));
        EXPECT_EQ(cache.servers.size(), static_cast<std::size_t>(kept)) << count;
        EXPECT_EQ(cache.addresses.size(), static_cast<std::size_t>(kept)) << count;
    }
}

TEST(CatalogueCache, WriterStopsBeforeTheRecordThatPasses40960Bytes)
{
    // 136 records of 299 bytes make 40664; the last record then has 295, 296 or 297 bytes.
    for (const auto& [lastName, total, records] :
         {std::tuple{286u, 40959u, 137}, {287u, 40960u, 137}, {288u, 40664u, 136}}) {
        ServerList servers(136, ServerRecord{std::string(290, 'n'), "a", "g", "t", 1});
        servers.push_back({std::string(lastName, 'm'), "a", "g", "t", 1});
        const std::string plain = UnscrambleWithOffset(EncodeCatalogueCache(servers));
        EXPECT_EQ(plain.size(), total) << lastName;
        EXPECT_EQ(std::count(plain.begin(), plain.end(), ';'), records) << lastName;
    }
    // Each text is written with at most 300 bytes.
    for (const auto& [length, written] : {std::pair{299u, 299u}, {300u, 300u}, {301u, 300u}}) {
        const std::string plain = UnscrambleWithOffset(
            EncodeCatalogueCache({{std::string(length, 'n'), "a", "g", "t", 1}}));
        EXPECT_EQ(plain, std::string(written, 'n') + "-a-g-t-1;") << length;
    }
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

    std::string noSeparators(50000, 'q');
    EXPECT_TRUE(DecodeCatalogueCache(noSeparators).servers.empty());
}

TEST(CatalogueCache, WriterKeepsWholeRecordsUnderItsLimit)
{
    ServerList servers;
    for (int i = 0; i < 200; ++i)
        servers.push_back({std::string(199, 'n'), "10.0.0." + std::to_string(i),
                           std::string(49, '1'), std::string(99, '3'), i});
    const std::string plain = UnscrambleWithOffset(EncodeCatalogueCache(servers));
    EXPECT_LE(plain.size(), kCacheWriteLimit);
    EXPECT_EQ(plain.back(), ';');
}

}  // namespace
}  // namespace ombrix::catalogue
