#include "core/catalogue/data_scramble.h"
#include "core/catalogue/game_table.h"
#include "core/common/messages.h"
#include "core/text/text_codec.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::catalogue {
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

TEST(GameText, ColumnsAndTableKeepTheirSizeExactly)
{
    struct Case
    {
        int column;  // 0 short name, 1 display name, 3 route key
        std::size_t length;
        std::size_t kept;
    };
    const Case cases[] = {
        {0, 18, 18},   {0, 19, 19},   {0, 20, 19}, {1, 148, 148}, {1, 149, 149},
        {1, 150, 149}, {1, 199, 149}, {3, 8, 8},   {3, 9, 9},     {3, 10, 9},
    };
    for (const Case& c : cases) {
        std::string fields[] = {"S", "N", "x", "K"};
        fields[c.column] = std::string(c.length, 'f');
        const GameList games =
            ParseGameText(fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3] + ",");
        ASSERT_EQ(games.size(), 1u);
        const std::string* got[] = {&games[0].shortName, &games[0].displayName, nullptr,
                                    &games[0].routeKey};
        EXPECT_EQ(*got[c.column], std::string(c.kept, 'f')) << c.column << " " << c.length;
    }
    // Columns count UTF-16 units, not bytes.
    std::string wideName;
    for (int i = 0; i < 20; ++i) wideName += "魔";
    const GameList wide = ParseGameText(platform::Utf8ToAnsi(wideName + ",N,x,1,"));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].shortName, wideName.substr(0, 19 * std::string("魔").size()));

    for (const auto& [count, kept] : {std::pair{1999, 1999}, {2000, 2000}, {2001, 2000}}) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "S" + std::to_string(i) + ",N,x,1,";
        const GameList games = ParseGameText(text);
        ASSERT_EQ(games.size(), static_cast<std::size_t>(kept)) << count;
        EXPECT_EQ(games.back().shortName, "S" + std::to_string(kept - 1));
    }
}

// glist.dat as it ships, written out by hand: the GBK text
// "CS,CS反恐精英1.6,FPS,5,WOW,魔兽世界,MMO,10," with every byte exclusive-ored with 0xA7.
constexpr const char* kGameFileHex =
    "e4f4 8b e4f4 10131871190c7405 9689 91 8b e1f7f4 8b 92 8b f0e8f0 8b 63006d796d671a40 8b"
    "eaeae8 8b 9697 8b";

TEST(GameFile, ReadsAFileWrittenOutByHand)
{
    test::TempDir dir;
    const std::string stored = test::HexBytes(kGameFileHex);
    dir.Write("glist.dat", stored);
    const auto games = LoadGameFile(common::kGameListGameFileMessage, dir.path() / "glist.dat");
    ASSERT_TRUE(games);
    EXPECT_EQ(*games, (GameList{{"CS", "CS反恐精英1.6", "5"}, {"WOW", "魔兽世界", "10"}}));
    // Scrambling the plain text gives exactly these bytes.
    EXPECT_EQ(XorWithKey(platform::Utf8ToAnsi("CS,CS反恐精英1.6,FPS,5,WOW,魔兽世界,MMO,10,")),
              stored);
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

TEST(GameSearch, MatchesAtTheStartOnlyAndFoldsOnlyLatinLetters)
{
    const GameList games = {{"LOL", "英雄联盟", "1"},       {"CSGO", "反恐精英全球攻势", "2"},
                            {"ÄRA", "Ära der Helden", "3"}, {"@X", "at sign", "4"},
                            {"[X", "bracket", "5"},         {"AZ", "ＣＳ全角", "6"}};
    struct Case
    {
        const char* text;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        // Inside a short or display name, not at its start: no match.
        {"OL", {}},
        {"o", {}},
        {"SGO", {}},
        {"GO", {}},
        {"恐精英", {}},
        {"lo", {"英雄联盟"}},
        {"csg", {"反恐精英全球攻势"}},
        {"反恐", {"反恐精英全球攻势"}},
        // a and z are folded, the characters next to them are not.
        {"az", {"ＣＳ全角"}},
        {"`x", {}},
        {"{x", {}},
        {"@x", {"at sign"}},
        {"[x", {"bracket"}},
        // Letters outside a-z keep their case: ä is not Ä, full-width ｃｓ is not ＣＳ.
        {"ä", {}},
        {"Ä", {"Ära der Helden", "Ära der Helden"}},
        {"ｃｓ", {}},
        {"ＣＳ", {"ＣＳ全角"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchGames(games, c.text), c.list) << c.text;
}

}  // namespace
}  // namespace ombrix::catalogue
