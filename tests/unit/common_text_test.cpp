/*
 * Checks UTF-16 to UTF-8 conversion into a limited capacity, counting and cutting UTF-8 text by
 * UTF-16 units, and reading a leading integer. Each group is a table or list of literal inputs and
 * results.
 */
#include "core/common/text.h"

#include <gtest/gtest.h>

namespace ombrix::common {
namespace {

TEST(ToUtf8, WritesTextThatFitsWithItsTerminator)
{
    struct Case
    {
        std::u16string text;
        std::size_t capacity;
        bool ok;
        std::string expected;
    };
    // Capacity is in UTF-8 bytes and includes the terminator: "珀" takes three bytes, so 4 is
    // enough and 3 fails.
    const Case cases[] = {
        {u"", 1, true, ""},
        {u"abc", 4, true, "abc"},
        {u"abc", 3, false, ""},  // no room for the terminator
        {u"珀", 4, true, "\xE7\x8F\x80"},
        {u"珀", 3, false, ""},
        {u"\U0001F600", 5, true, "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), 4, true, "\xEF\xBF\xBD"},  // lone surrogate
    };
    for (const Case& c : cases) {
        // Starting from "junk" shows that a failed call empties the output rather than leaving the
        // old text in it.
        std::string out = "junk";
        EXPECT_EQ(ToUtf8(out, c.capacity, c.text), c.ok) << c.expected;
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Utf16Units, CountsAndCutsWithoutSplittingCharacters)
{
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("珀汐"), 2u);
    EXPECT_EQ(Utf16Length("a\U0001F600"), 3u);
    EXPECT_EQ(Utf16Length("\xFF"
                          "ab"),
              3u);  // a byte that starts no character counts on its own

    EXPECT_EQ(CutToUtf16Units("abcdef", 4), "abcd");
    // Both Chinese characters take one unit each, which leaves one of the three for "a".
    EXPECT_EQ(CutToUtf16Units("珀汐ab", 3), "珀汐a");
    EXPECT_EQ(CutToUtf16Units("a\U0001F600b", 2), "a");  // the pair would be split
    EXPECT_EQ(CutToUtf16Units("a\U0001F600b", 3), "a\U0001F600");
    EXPECT_EQ(CutToUtf16Units("abc", 0), "");
    EXPECT_EQ(CutToUtf16Units("\xE7\x8F", 5), "\xE7\x8F");  // a cut-off sequence stays inside

    const std::string kept = TruncatedToUtf16Units("珀汐ab", 3);
    EXPECT_EQ(kept, "珀汐a");
}

TEST(LeadingInteger, ReadsLikeAtoi)
{
    // Leading blanks and one sign are accepted, reading stops at the first non-digit, and a value
    // too large is held at the long long maximum.
    const std::pair<const char*, long long> cases[] = {
        {"12", 12},    {"  12", 12},     {"12abc", 12},
        {"abc", 0},    {"", 0},          {"-1", -1},
        {"+7", 7},     {"65536", 65536}, {"- 5", 0},
        {"\t\n3x", 3}, {"0012", 12},     {"99999999999999999999999", 9223372036854775807LL},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(LeadingInteger(text), value) << text;
}

}  // namespace
}  // namespace ombrix::common
