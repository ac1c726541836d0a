// rlist.dat: the game's key and its routes read from the scrambled file.

#include "core/catalog/data_scramble.h"
#include "core/session/route_list.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

using Routes = std::vector<RouteEntry>;

// The routes a game's key finds in a file.
struct RouteCase
{
    const char* key;
    Routes routes;
};

std::string Stored(std::string_view plain)
{
    return catalog::ScrambleWithOffset(plain);
}

TEST(RouteList, FindsTheKeyAndReadsItsEntries)
{
    const std::string file =
        Stored("12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#13:203.0.113.0,255.255.255.0#");
    const RouteCase cases[] = {
        {"12", {{"61.152.0.0", "255.255.0.0"}, {"222.73.64.0", "255.255.192.0"}}},
        {"13", {{"203.0.113.0", "255.255.255.0"}}},
        // "2:" stands at the end of "12:": the search finds it there.
        {"2", {{"61.152.0.0", "255.255.0.0"}, {"222.73.64.0", "255.255.192.0"}}},
        {"99", {}},
    };
    for (const RouteCase& c : cases) EXPECT_EQ(GameRouteEntries(file, c.key), c.routes) << c.key;
}

TEST(RouteList, KeySearchRestartsAtZeroOnAMismatch)
{
    // In "112:" the first "1" matches, the second fails and is not compared again with the
    // first key byte, so "12:" is not found there.
    EXPECT_EQ(GameRouteEntries(Stored("112:10.0.0.0,255.0.0.0#"), "12"), Routes{});
    EXPECT_EQ(GameRouteEntries(Stored("x12:10.0.0.0,255.0.0.0#"), "12"),
              (Routes{{"10.0.0.0", "255.0.0.0"}}));
}

TEST(RouteList, FieldsStartEmptyAndEntriesReuseTheDestination)
{
    struct Case
    {
        std::string plain;
        Routes routes;
    };
    const Case cases[] = {
        {"1:192.168.100.0,255.255.255.0;10.0.0.0,255.255.255.0#",
         {{"192.168.100.0", "255.255.255.0"}, {"10.0.0.0", "255.255.255.0"}}},
        {"1:10.0.0.0,255.0.0.0;255.255.0.0#",
         {{"10.0.0.0", "255.0.0.0"}, {"10.0.0.0", "255.255.0.0"}}},
        {"1:abc,255.0.0.0;10.0.0.0,255.0.0.0#", {{"abc", "255.0.0.0"}, {"10.0.0.0", "255.0.0.0"}}},
        // Without "#": the entries ended by ";" and nothing for the rest.
        {"1:10.0.0.0,255.0.0.0;11.0.0.0,255.0.0.0", {{"10.0.0.0", "255.0.0.0"}}},
        // Long fields are cut so that they cannot pass as addresses.
        {"1:" + std::string(40, '1') + ",255.0.0.0#", {{std::string(16, '1'), "255.0.0.0"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameRouteEntries(Stored(c.plain), "1"), c.routes) << c.plain;

    // 0xFF ends the file, before or after the key.
    std::string ended = Stored("1:10.0.0.0,255.0.0.0;");
    ended += '\xFF';
    ended += Stored("11.0.0.0,255.0.0.0#");
    EXPECT_EQ(GameRouteEntries(ended, "1"), (Routes{{"10.0.0.0", "255.0.0.0"}}));
    EXPECT_EQ(GameRouteEntries(std::string("\xFF") + Stored("1:10.0.0.0,255.0.0.0#"), "1"),
              Routes{});
}

// rlist.dat as it ships, written out by hand: the text
// "12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#13:203.0.113.0,255.255.255.0#" with every
// byte raised by 0x1F.
constexpr const char* kRouteFileHex =
    "5051 59 55504d5054514d4f4d4f 4b 5154544d5154544d4f4d4f 5a"
    "5151514d56524d55534d4f 4b 5154544d5154544d5058514d4f 42"
    "5052 59 514f524d4f4d5050524d4f 4b 5154544d5154544d5154544d4f 42";

TEST(RouteList, ReadsAFileWrittenOutByHand)
{
    test::TempDir dir;
    const std::string stored = test::HexBytes(kRouteFileHex);
    dir.Write("rlist.dat", stored);
    const catalog::GameList games = {{"CS", "CS反恐精英1.6", "12"}, {"LOL", "英雄联盟", "13"}};
    EXPECT_EQ(*RoutesOfGame(games, "CS反恐精英1.6", dir.path() / "rlist.dat"),
              (Routes{{"61.152.0.0", "255.255.0.0"}, {"222.73.64.0", "255.255.192.0"}}));
    EXPECT_EQ(*RoutesOfGame(games, "英雄联盟", dir.path() / "rlist.dat"),
              (Routes{{"203.0.113.0", "255.255.255.0"}}));
    // Scrambling the plain text gives exactly these bytes.
    EXPECT_EQ(Stored("12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#"
                     "13:203.0.113.0,255.255.255.0#"),
              stored);
}

TEST(RouteList, KeysOfSevenBytesAndFieldsOfSixteen)
{
    const std::string file =
        Stored("12345678:1.0.0.0,255.0.0.0#1234567:2.0.0.0,255.0.0.0#123456:3.0.0.0,255.0.0.0#");
    const RouteCase cases[] = {
        {"123456", {{"3.0.0.0", "255.0.0.0"}}},
        {"1234567", {{"2.0.0.0", "255.0.0.0"}}},
        {"12345678", {{"2.0.0.0", "255.0.0.0"}}},  // only its first seven bytes count
    };
    for (const RouteCase& c : cases) EXPECT_EQ(GameRouteEntries(file, c.key), c.routes) << c.key;

    for (const auto& [length, kept] : {std::pair{15u, 15u}, {16u, 16u}, {17u, 16u}}) {
        const std::string field(length, '9');
        EXPECT_EQ(GameRouteEntries(Stored("1:" + field + "," + field + "#"), "1"),
                  (Routes{{std::string(kept, '9'), std::string(kept, '9')}}))
            << length;
    }
    EXPECT_EQ(GameRouteEntries(Stored("1:255.255.255.255,255.255.255.255#"), "1"),
              (Routes{{"255.255.255.255", "255.255.255.255"}}));
}

TEST(RouteList, GameRoutesNeedTheFile)
{
    test::TempDir dir;
    const catalog::GameList games = {{"LOL", "英雄联盟", "1"}};
    const auto missing = RoutesOfGame(games, "英雄联盟", dir.path() / "rlist.dat");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().text, "程序文件2加载错误请重新下载程序！\n");
    EXPECT_EQ(missing.failure().code, common::FailureCode::RouteFileUnreadable);

    dir.Write("rlist.dat",
              Stored("1:198.51.100.0,255.255.255.0;bad,255.0.0.0;203.0.113.0,255.255.255.128#"));
    EXPECT_EQ(RoutesOfGame(games, "英雄联盟", dir.path() / "rlist.dat")->size(), 3u);
    EXPECT_TRUE(RoutesOfGame(games, "不存在", dir.path() / "rlist.dat")->empty());
    // Without a tunnel address nothing is added.
    const auto none = AddGameRoutes(games, "英雄联盟", "", dir.path() / "rlist.dat");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->changed.empty());
    EXPECT_TRUE(none->refused.empty());
}

}  // namespace
}  // namespace ombrix::session
