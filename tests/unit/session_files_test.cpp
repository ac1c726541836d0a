#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/session/line_list.h"
#include "core/session/route_list.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

using Routes = std::vector<RouteEntry>;

// Gives text the form it has in rlist.dat. Each byte is changed on its own, so pieces scrambled
// separately can be joined into one file.
std::string Stored(std::string_view plain)
{
    return catalog::ScrambleWithOffset(plain);
}

TEST(RouteList, FindsTheKeyAndReadsItsEntries)
{
    // A section is a key and ":", then entries of destination, "," and mask separated by ";", and
    // "#" at its end.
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
    // Here the extra byte fails against the first key byte, so no partial match is lost and the
    // search finds "12:" right after it.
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
    // Added raw, after the scrambling, since it is the stored byte that ends the file. The entry
    // before it counts because its ";" was already read; the complete one after it does not.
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
    // The third field links the two tables: the shown name leads to "12" here, and that key is
    // then searched for in the file.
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
    // The longest key stands first, so a search that did not insist on ":" after the key would
    // stop in the wrong section.
    const std::string file =
        Stored("12345678:1.0.0.0,255.0.0.0#1234567:2.0.0.0,255.0.0.0#123456:3.0.0.0,255.0.0.0#");
    struct Case
    {
        const char* key;
        Routes routes;
    };
    // "12345678" is cut to "1234567". In the first section those seven bytes match, but the next
    // one is "8" and not ":", so the search goes on and stops at the second section.
    const Case cases[] = {
        {"123456", {{"3.0.0.0", "255.0.0.0"}}},
        {"1234567", {{"2.0.0.0", "255.0.0.0"}}},
        {"12345678", {{"2.0.0.0", "255.0.0.0"}}},  // only its first seven bytes count
    };
    for (const Case& c : cases) EXPECT_EQ(GameRouteEntries(file, c.key), c.routes) << c.key;

    for (const auto& [length, kept] : {std::pair{15u, 15u}, {16u, 16u}, {17u, 16u}}) {
        const std::string field(length, '9');
        EXPECT_EQ(GameRouteEntries(Stored("1:" + field + "," + field + "#"), "1"),
                  (Routes{{std::string(kept, '9'), std::string(kept, '9')}}))
            << length;
    }
    // The longest dotted address has 15 characters, so the cut at 16 leaves it whole.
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

TEST(UserFile, ReadsTheDocumentedExamples)
{
    struct Case
    {
        std::string plain;
        UserData data;
    };
    // Games stand before "#", each closed by ";", and then come the address and the name, closed
    // the same way. The flag turns true when the name is closed, even if both texts are empty, as
    // in "A;#;;". In "A;B" the "B" is never closed and is dropped, and without "#" the flag stays
    // false.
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

    // Texts that are too long are shortened and kept, and the parts after them are still found.
    const UserData cut = ParseUserText(std::string(100, 'g') + ";#" + std::string(60, 'a') + ";n;");
    EXPECT_EQ(cut.games[0].size(), kUserTextUnits);
    EXPECT_EQ(cut.lastLineAddress.size(), kUserTextUnits);
}

// user.dat files written out by hand: the texts "B;A;C;#10.0.0.1;L;" and (GBK)
// "魔兽世界;英雄联盟;#127.0.0.2;电信上海一区;" with every byte exclusive-ored with 0xA7.
constexpr const char* kUserFileHex = "e59c e69c e49c 84 96978997899789969c eb9c";
constexpr const char* kUserFileGbkHex =
    "63006d796d671a40 9c 7405777c660d646c 9c 84 9695908997899789959c"
    "124077626e681d04751c605f 9c";

TEST(UserFile, MatchesFilesWrittenOutByHand)
{
    struct Case
    {
        const char* hex;
        std::string currentGame;
        std::vector<std::string> entries;
        const char* address;
        const char* name;
        UserData data;
    };
    // The current game is among the entries as well, but it is written first and not repeated: "B"
    // with A, B, C gives "B;A;C;", which reads back as B, A, C.
    const Case cases[] = {
        {kUserFileHex,
         "B",
         {"A", "B", "C"},
         "10.0.0.1",
         "L",
         {{"B", "A", "C"}, "10.0.0.1", "L", true}},
        {kUserFileGbkHex,
         "魔兽世界",
         {"英雄联盟", "魔兽世界"},
         "127.0.0.2",
         "电信上海一区",
         {{"魔兽世界", "英雄联盟"}, "127.0.0.2", "电信上海一区", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        test::TempDir dir;
        // The two directions use separate files: written.dat is compared with the bytes made by
        // hand, and user.dat is filled from those bytes. Neither check depends on the other half
        // of the code.
        ASSERT_TRUE(WriteUserFile(ComposeUserText(c.currentGame, c.entries, c.address, c.name),
                                  dir.path() / "written.dat"));
        EXPECT_EQ(dir.Read("written.dat"), test::HexBytes(c.hex));
        dir.Write("user.dat", test::HexBytes(c.hex));
        const auto data = ReadUserFile(dir.path() / "user.dat");
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, c.data);
    }
}

TEST(UserFile, TextsAndFileKeepTheirSizesExactly)
{
    // Read back: 49 characters per text.
    for (const auto& [length, kept] : {std::pair{48u, 48u}, {49u, 49u}, {50u, 49u}}) {
        const std::string text(length, 't');
        // The same text stands in all three places, so one pass shows that game, address and name
        // share one limit.
        const UserData data = ParseUserText(text + ";#" + text + ";" + text + ";");
        const std::string expected(kept, 't');
        EXPECT_EQ(data, (UserData{{expected}, expected, expected, true})) << length;
    }
    // Written: a game with 300 bytes, the address with 100, the name with 200.
    struct Cut
    {
        std::size_t game, address, name;
        std::size_t keptGame, keptAddress, keptName;
    };
    // Each row moves all three lengths together: one below, exactly on and one above their limits.
    const Cut cuts[] = {{299, 99, 199, 299, 99, 199},
                        {300, 100, 200, 300, 100, 200},
                        {301, 101, 201, 300, 100, 200}};
    for (const Cut& c : cuts) {
        // A text that is cut still gets its separator, so the parts behind it stay in place. The
        // largest result here has 300+2+100+1+200+1 = 604 bytes, which keeps the limit on the
        // whole text out of play.
        EXPECT_EQ(ComposeUserText(std::string(c.game, 'g'), {}, std::string(c.address, 'a'),
                                  std::string(c.name, 'n')),
                  std::string(c.keptGame, 'g') + ";#" + std::string(c.keptAddress, 'a') + ";" +
                      std::string(c.keptName, 'n') + ";")
            << c.game;
    }
    // The composed text keeps 2000 bytes: seven games of 300 bytes pass that.
    const std::vector<std::string> games(6, std::string(300, 'e'));
    // Seven games with their ";" would need 7·301 = 2107 bytes. Six of them fill 1806, so the
    // seventh keeps 194 characters and the "#", the address and the name no longer fit. The six
    // equal entries are all written: only a repeat of the current game is left out.
    const std::string composed = ComposeUserText(std::string(300, 'c'), games, "a", "n");
    EXPECT_EQ(composed, std::string(300, 'c') + ";" + (std::string(300, 'e') + ";") +
                            (std::string(300, 'e') + ";") + (std::string(300, 'e') + ";") +
                            (std::string(300, 'e') + ";") + (std::string(300, 'e') + ";") +
                            std::string(300, 'e').substr(0, 2000 - 5 * 301 - 301));
    // Read: 2000 bytes of the file; a name whose ";" is byte 2000 counts, byte 2001 does not.
    for (const auto& [size, read] : {std::pair{1999u, true}, {2000u, true}, {2001u, false}}) {
        // "g;#a;" and the closing ";" take six bytes, and the name fills the rest up to the exact
        // size.
        const std::string text = "g;#a;" + std::string(size - 6, 'n') + ";";
        ASSERT_EQ(text.size(), size);
        test::TempDir dir;
        ASSERT_TRUE(WriteUserFile(text, dir.path() / "user.dat"));
        const auto data = ReadUserFile(dir.path() / "user.dat");
        // A text beyond the limit is not a failed read; only the flag below tells the difference.
        ASSERT_TRUE(data);
        EXPECT_EQ(data->lastLineRead, read) << size;
    }
}

TEST(UserFile, ComposesAndRoundTripsThroughTheScrambledFile)
{
    EXPECT_EQ(ComposeUserText("B", {"A", "B", "C"}, "10.0.0.1", "L"), "B;A;C;#10.0.0.1;L;");
    // With nothing chosen the separators are still written, so the text keeps its three sections.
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
    // One stored byte for each byte of text. A writer that took the zero byte for the end of the
    // string would leave a shorter file.
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_NE(stored.find('\0'), std::string::npos);
    const auto data = ReadUserFile(dir.path() / "user.dat");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (UserData{{"魔兽世界", "英雄联盟"}, "127.0.0.2", "电信上海一区", true}));
    EXPECT_FALSE(ReadUserFile(dir.path() / "missing.dat"));
}

TEST(LineList, TierMembershipIsExactText)
{
    // Spaces belong to an item: "1, 19" holds " 19" and "1,2 ,3" holds "2 ", so neither matches.
    // Empty items, as in ",2,", do not disturb the ones beside them.
    const std::tuple<int, const char*, bool> cases[] = {
        {19, "1,19,20", true},
        {9, "19,20", false},
        {1, "19,20", false},
        {1, "11,12", false},
        {19, "19", true},
        {19, "1, 19", false},
        {-1, "-1,3", true},
        {3, "", false},
        // Whole items only: "2" is an item of "1,2,3" and of "3,2", not of "23", "12,3" or "1,22".
        {2, "1,2,3", true},
        {2, "3,2", true},
        {2, "2", true},
        {2, "23", false},
        {2, "12,3", false},
        {2, "1,22", false},
        {2, "1,2 ,3", false},
        {2, ",2,", true},
    };
    for (const auto& [tier, list, allowed] : cases)
        EXPECT_EQ(TierAllows(tier, list), allowed) << list;
}

TEST(LineList, OffersTheFirstSixAllowedLines)
{
    catalog::ServerList servers;
    // All ten records allow tier 19, so only the limit can shorten the result.
    for (int i = 0; i < 10; ++i) servers.push_back({"L" + std::to_string(i), "a", "1", "3,19", i});
    EXPECT_EQ(FillLineList(servers, 19),
              (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5"}));
    // L7 and L9 lie beyond the sixth record and are still offered, so the limit counts allowed
    // lines and not records looked at.
    for (int i = 0; i < 10; ++i) servers[i].tiers = (i == 3 || i == 7 || i == 9) ? "19" : "3";
    EXPECT_EQ(FillLineList(servers, 19), (std::vector<std::string>{"L3", "L7", "L9"}));
    EXPECT_TRUE(FillLineList(servers, 1).empty());
}

TEST(LineList, SixIsTheLimitNotMoreNotLess)
{
    for (const auto& [allowed, offered] : {std::pair{5, 5}, {6, 6}, {7, 6}}) {
        catalog::ServerList servers;
        // Nine records always exist and the ones past the allowed count belong to tier 3, so the
        // end of the table is never what stops the list at six.
        for (int i = 0; i < 9; ++i)
            servers.push_back({"L" + std::to_string(i), "a", "1", i < allowed ? "19" : "3", i});
        const auto names = FillLineList(servers, 19);
        // An assertion, because back() on an empty vector is undefined.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(offered)) << allowed;
        // With seven allowed, the last name is L5: the surplus line is dropped from the end and
        // the table's order is kept.
        EXPECT_EQ(names.back(), "L" + std::to_string(offered - 1));
    }
}

}  // namespace
}  // namespace ombrix::session
