// user.dat: the last game and line, read and written in their fixed sizes.

#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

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
    const Cut cuts[] = {{299, 99, 199, 299, 99, 199},
                        {300, 100, 200, 300, 100, 200},
                        {301, 101, 201, 300, 100, 200}};
    for (const Cut& c : cuts) {
        EXPECT_EQ(ComposeUserText(std::string(c.game, 'g'), {}, std::string(c.address, 'a'),
                                  std::string(c.name, 'n')),
                  std::string(c.keptGame, 'g') + ";#" + std::string(c.keptAddress, 'a') + ";" +
                      std::string(c.keptName, 'n') + ";")
            << c.game;
    }
    // The composed text keeps 2000 bytes: seven games of 300 bytes pass that.
    const std::vector<std::string> games(6, std::string(300, 'e'));
    const std::string composed = ComposeUserText(std::string(300, 'c'), games, "a", "n");
    EXPECT_EQ(composed, std::string(300, 'c') + ";" + (std::string(300, 'e') + ";") +
                            (std::string(300, 'e') + ";") + (std::string(300, 'e') + ";") +
                            (std::string(300, 'e') + ";") + (std::string(300, 'e') + ";") +
                            std::string(300, 'e').substr(0, 2000 - 5 * 301 - 301));
    // Read: 2000 bytes of the file; a name whose ";" is byte 2000 counts, byte 2001 does not.
    for (const auto& [size, read] : {std::pair{1999u, true}, {2000u, true}, {2001u, false}}) {
        const std::string text = "g;#a;" + std::string(size - 6, 'n') + ";";
        ASSERT_EQ(text.size(), size);
        test::TempDir dir;
        ASSERT_TRUE(WriteUserFile(text, dir.path() / "user.dat"));
        const auto data = ReadUserFile(dir.path() / "user.dat");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->lastLineRead, read) << size;
    }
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

}  // namespace
}  // namespace ombrix::session
