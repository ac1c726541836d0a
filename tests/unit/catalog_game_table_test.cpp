#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/common/messages.h"
#include "core/platform/text_codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::catalog {
namespace {

TEST(GameText, FieldsNeedTheirComma)
{
    struct Case
    {
        std::string plain;
        GameList games;
    };
    const Case cases[] = {
        {"A,B,x,1,C,D,y,2,", {{"A", "B", "1"}, {"C", "D", "2"}}},
        {"A,B,x,1,C,D,y,2", {{"A", "B", "1"}, {"C", "D", ""}}},
        {"A,,B,x,,,1,", {{"A", "B", "1"}}},
        {"no commas at all", {}},
        {"", {}},
        {"A,", {{"A", "", ""}}},
        {"A,B", {{"A", "", ""}}},
        // Line breaks and blanks belong to the fields.
        {"A,B C,x,1,\nD,E,y,2,", {{"A", "B C", "1"}, {"\nD", "E", "2"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseGameText(c.plain), c.games) << c.plain;
}

TEST(GameText, LimitsAreKept)
{
    // Fields keep 199 bytes of the buffer, then their column width.
    const GameList cut = ParseGameText(std::string(300, 'S') + "," + std::string(300, 'N') + ",x," +
                                       std::string(30, 'K') + ",");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].shortName, std::string(19, 'S'));
    EXPECT_EQ(cut[0].displayName, std::string(149, 'N'));
    EXPECT_EQ(cut[0].routeKey, std::string(9, 'K'));

    std::string many;
    for (int i = 0; i < 2500; ++i) many += "S" + std::to_string(i) + ",N,x,1,";
    const GameList capped = ParseGameText(many);
    ASSERT_EQ(capped.size(), kMaxGames);
    EXPECT_EQ(capped.back().shortName, "S1999");

    // A leading comma makes an empty first short name, which ends the table.
    EXPECT_TRUE(ParseGameText(",A,B,x,1,").empty());
}

TEST(GameFile, LoadsTheScrambledFileOrShowsTheCallersMessage)
{
    test::TempDir dir;
    const auto missing = LoadGameFile(common::kMainWindowGameFileMessage, dir.path() / "glist.dat");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().text, "程序文件G加载错误请重新下载程序！\n");
    EXPECT_EQ(
        LoadGameFile(common::kGameListGameFileMessage, dir.path() / "glist.dat").failure().text,
        "程序文件加载错误请重新下载程序！\n");

    // 魔 is C4 A7 in GBK: its second byte scrambles to zero and must survive.
    const std::string plain = platform::Utf8ToAnsi("CS,CS反恐精英1.6,FPS,5,WOW,魔兽世界,MMO,10,");
    const std::string stored = XorWithKey(plain);
    EXPECT_NE(stored.find('\0'), std::string::npos);
    dir.Write("glist.dat", stored);
    const auto games = LoadGameFile(common::kGameListGameFileMessage, dir.path() / "glist.dat");
    ASSERT_TRUE(games);
    EXPECT_EQ(*games, (GameList{{"CS", "CS反恐精英1.6", "5"}, {"WOW", "魔兽世界", "10"}}));
    EXPECT_EQ(FindGame(*games, "魔兽世界")->routeKey, "10");
    EXPECT_EQ(FindGame(*games, "魔兽"), nullptr);
}

TEST(GameSearch, PrefixOfShortOrDisplayName)
{
    const GameList games = {{"CS", "CS反恐精英1.6", "5"},
                            {"CF", "穿越火线", "4"},
                            {"LOL", "英雄联盟", "1"},
                            {"LZG", "lower display", "2"},
                            {"ZZ", "Counter", "3"}};
    struct Case
    {
        const char* text;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"", {}},
        {"c", {"Counter", "CS反恐精英1.6", "CS反恐精英1.6", "穿越火线"}},
        {"cs", {"CS反恐精英1.6", "CS反恐精英1.6"}},
        {"CS", {"CS反恐精英1.6", "CS反恐精英1.6"}},
        {"l", {"lower display", "英雄联盟"}},  // found by short name only
        {"lower", {}},                         // display names compare as stored
        {"英雄", {"英雄联盟"}},
        {"q", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchGames(games, c.text), c.list) << c.text;
}

}  // namespace
}  // namespace ombrix::catalog
