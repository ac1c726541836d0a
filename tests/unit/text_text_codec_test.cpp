#include "core/text/text_codec.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

TEST(TextCodec, GbkRoundTripsChineseText)
{
    ASSERT_EQ(AnsiCodePage(), "GBK");
    const std::string gbk = Utf8ToAnsi("珀汐网络加速器");
    EXPECT_EQ(gbk.size(), 14u);
    EXPECT_EQ(gbk.substr(0, 2), "\xE7\xEA");  // 珀 in GBK
    EXPECT_EQ(AnsiToUtf8(gbk), "珀汐网络加速器");
    EXPECT_EQ(AnsiToUtf8("abc-1.2.3.4"), "abc-1.2.3.4");
}

TEST(TextCodec, BadInputAndMissingCharactersAreReplacedNotDropped)
{
    // A lead byte without its trail byte, and a byte no GBK sequence starts with.
    EXPECT_EQ(AnsiToUtf8("a\xE7"), "a\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // An emoji has no GBK form: one "?" each.
    EXPECT_EQ(Utf8ToAnsi("a\U0001F600b\U0001F600"), "a?b?");
    EXPECT_EQ(Utf8ToAnsi("珀\U0001F600"), "\xE7\xEA?");
}

TEST(TextCodec, NamedCodePageReplacesEachBadCharacterOnce)
{
    EXPECT_EQ(Utf8ToCodePage("珀", "BIG5"), "\xAC\xC4");
    EXPECT_EQ(Utf8ToCodePage("a\xE6\xB8"
                             "b\U0001F600",
                             "GBK"),
              "a?b?");  // a cut-off sequence, and a character without a GBK form
    EXPECT_EQ(Utf8ToCodePage("a珀\xFF"
                             "b",
                             "NO-SUCH-CODEPAGE"),
              "a??b");
}

TEST(TextCodec, Latin1)
{
    EXPECT_EQ(Latin1ToUtf8("a\xB0\xFF"), "a\xC2\xB0\xC3\xBF");
}

TEST(TextCodec, LimitedConversionNeverSplitsACharacter)
{
    EXPECT_EQ(Utf8ToAnsiLimited("珀汐ab", 10), Utf8ToAnsi("珀汐ab"));
    EXPECT_EQ(Utf8ToAnsiLimited("珀汐ab", 3), Utf8ToAnsi("珀"));  // 汐 would need bytes 3 and 4
    EXPECT_EQ(Utf8ToAnsiLimited("a珀", 2), "a");
    EXPECT_EQ(Utf8ToAnsiLimited("abc", 0), "");
    EXPECT_EQ(Utf8ToAnsiLimited("a\U0001F600b", 2), "a?");
}

TEST(TextCodec, UnknownCodePageIsRefused)
{
    const test::ScopedProcessSettings restored;
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(AnsiCodePage(), "GBK");
    ASSERT_TRUE(SetAnsiCodePage("BIG5"));
    EXPECT_EQ(AnsiToUtf8("\xAC\xC4"), "珀");  // the same character, another code page
    ASSERT_TRUE(SetAnsiCodePage(kDefaultCodePage));
}

}  // namespace
}  // namespace ombrix::platform
