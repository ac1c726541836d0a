#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/platform/text_codec.h"
#include "core/session/line_list.h"
#include "core/session/route_list.h"
#include "core/session/user_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

using Routes = std::vector<RouteEntry>;

std::string Stored(std::string_view plain)
{
    return catalog::ScrambleWithOffset(plain);
}

TEST(RouteList, FindsTheKeyAndReadsItsEntries)
{
    const std::string file =
        Stored("12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#13:203.0.113.0,255.255.255.0#");
    struct Case
    {
        const char* key;
        Routes routes;
    };
    const Case cases[] = {
        {"12", {{"61.152.0.0", "255.255.0.0"}, {"222.73.64.0", "255.255.192.0"}}},
        {"13", {{"203.0.113.0", "255.255.255.0"}}},
        // "2:" stands at the end of "12:": the search finds it there.
        {"2", {{"61.152.0.0", "255.255.0.0"}, {"222.73.64.0", "255.255.192.0"}}},
        {"99", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(GameRouteEntries(file, c.key), c.routes) << c.key;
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
    EXPECT_TRUE(AddGameRoutes(games, "英雄联盟", "", dir.path() / "rlist.dat")->empty());
}

TEST(UserFile, ReadsTheDocumentedExamples)
{
    struct Case
    {
        std::string plain;
        UserData data;
    };
    const Case cases[] = {
        {"B;A;C;#10.0.0.1;L;", {{"B", "A", "C"}, "10.0.0.1", "L", true}},
        {"A;#;;", {{"A"}, "", "", true}},
        {"", {{}, "", "", false}},
        {"A;B", {{"A"}, "", "", false}},
        // ";" after the last section belongs to nothing; a second "#" moves on too.
        {"A;#1.1.1.1;N;x;y;", {{"A"}, "1.1.1.1", "N", true}},
        {"A;##N;", {{"A"}, "", "N", true}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUserText(c.plain), c.data) << c.plain;

    const UserData cut = ParseUserText(std::string(100, 'g') + ";#" + std::string(60, 'a') + ";n;");
    EXPECT_EQ(cut.games[0].size(), kUserTextUnits);
    EXPECT_EQ(cut.lastLineAddress.size(), kUserTextUnits);
}

TEST(UserFile, ComposesAndRoundTripsThroughTheScrambledFile)
{
    EXPECT_EQ(ComposeUserText("B", {"A", "B", "C"}, "10.0.0.1", "L"), "B;A;C;#10.0.0.1;L;");
    EXPECT_EQ(ComposeUserText("", {}, "", ""), ";#;;");
    // Only the first six entries are looked at.
    EXPECT_EQ(ComposeUserText("X", {"1", "2", "3", "4", "5", "6", "7"}, "a", "n"),
              "X;1;2;3;4;5;6;#a;n;");

    test::TempDir dir;
    // 魔 (C4 A7) scrambles to a zero byte, which is written like any other.
    const std::string text =
        ComposeUserText("魔兽世界", {"英雄联盟", "魔兽世界"}, "127.0.0.2", "电信上海一区");
    ASSERT_TRUE(WriteUserFile(text, dir.path() / "user.dat"));
    const std::string stored = dir.Read("user.dat");
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_NE(stored.find('\0'), std::string::npos);
    const auto data = ReadUserFile(dir.path() / "user.dat");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (UserData{{"魔兽世界", "英雄联盟"}, "127.0.0.2", "电信上海一区", true}));
    EXPECT_FALSE(ReadUserFile(dir.path() / "missing.dat"));
}

TEST(LineList, TierMembershipIsExactText)
{
    const std::tuple<int, const char*, bool> cases[] = {
        {19, "1,19,20", true}, {9, "19,20", false},  {1, "19,20", false}, {1, "11,12", false},
        {19, "19", true},      {19, "1, 19", false}, {-1, "-1,3", true},  {3, "", false},
    };
    for (const auto& [tier, list, allowed] : cases)
        EXPECT_EQ(TierAllows(tier, list), allowed) << list;
}

TEST(LineList, OffersTheFirstSixAllowedLines)
{
    catalog::ServerList servers;
    for (int i = 0; i < 10; ++i) servers.push_back({"L" + std::to_string(i), "a", "1", "3,19", i});
    EXPECT_EQ(FillLineList(servers, 19),
              (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5"}));
    for (int i = 0; i < 10; ++i) servers[i].tiers = (i == 3 || i == 7 || i == 9) ? "19" : "3";
    EXPECT_EQ(FillLineList(servers, 19), (std::vector<std::string>{"L3", "L7", "L9"}));
    EXPECT_TRUE(FillLineList(servers, 1).empty());
}

}  // namespace
}  // namespace ombrix::session
