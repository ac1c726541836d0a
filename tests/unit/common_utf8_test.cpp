/*
 * Checks the UTF-8 helpers from the smallest step upwards: length by lead byte, length of the next
 * character, validity of a whole text, and conversion to and from UTF-16. Malformed input is the
 * main subject, because the helpers treat it differently: one measures a cut-off sequence as a
 * unit, another replaces it byte by byte.
 */
#include "core/common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::common {
namespace {

TEST(Utf8, SequenceLengthFromTheLeadByte)
{
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these count
    // as single bytes, like stray continuation bytes.
    const std::pair<unsigned char, std::size_t> cases[] = {
        {0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1}, {0xC1, 1}, {0xC2, 2},
        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xF8, 1}, {0xFF, 1},
    };
    for (const auto& [lead, length] : cases)
        EXPECT_EQ(Utf8SequenceLength(lead), length) << int(lead);
}

TEST(Utf8, CharacterLengthTakesABrokenSequenceAsOne)
{
    // The length covers the lead byte and the continuation bytes really present, so E6 B8 before
    // "b" gives 2, not the 3 that E6 announces.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"ab", 1},
        {"珀a", 3},
        {"\U0001F600", 4},
        {"\xE6\xB8"
         "b",
         2},              // cut off, followed by more text
        {"\xE6\xB8", 2},  // cut off at the end
        {"\xFF\x80", 1},  // no sequence starts with FF
        {"\x80\x80", 1},  // a stray continuation byte
        {"\xC2\x80\x80", 2},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(Utf8CharacterLength(text), length) << text;
}

TEST(Utf8, WellFormedTextOnly)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"VIP专线", true},
        {"\U0001F600", true},
        {"\xEF\xBF\xBF", true},       // U+FFFF is a character, if not an assigned one
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xF0\x80\x80\xAF", false},  // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE6\xB8", false},          // cut off
        {"a\xFF", false},
        {"\x80", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(Utf8, Utf16Conversions)
{
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(Utf8ToUtf16("珀a\U0001F600"), (std::u16string{u'珀', u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(u"珀a"), "珀a");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xDC00, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD83D}), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), "\U0001F600");
}

TEST(Utf8, EachByteThatStartsNoCharacterBecomesOneReplacement)
{
    const std::u16string r(1, char16_t(0xFFFD));
    // E6 B8 gives two replacements, one per byte, although Utf8CharacterLength measures the same
    // bytes as one character.
    EXPECT_EQ(Utf8ToUtf16("a\xE6\xB8"
                          "b"),
              u"a" + r + r + u"b");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), r + r + r);  // an encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), r + r);
    EXPECT_EQ(Utf8ToUtf16("\xFF"), r);
}

}  // namespace
}  // namespace ombrix::common
