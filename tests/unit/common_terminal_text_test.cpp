#include "core/common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::common {
namespace {

TEST(TerminalSafeText, SpellsOutControlsAndKeepsText)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "VIP 30", "VIP 30"},
        {"Chinese", "珀汐网游加速 包月", "珀汐网游加速 包月"},
        {"empty", "", ""},
        {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"line breaks and tab", "a\nb\r\tc", "a\\x0ab\\x0d\\x09c"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI and NEL",
         "\xc2\x9b"
         "2J\xc2\x85",
         "\\u{9b}2J\\u{85}"},
        {"first after C1", "\xc2\xa0\xc2\x80", "\xc2\xa0\\u{80}"},
        {"broken UTF-8",
         "\xe7\x8f"
         "x\xff",
         "\\xe7\\x8fx\\xff"},
        {"raw C1 byte",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
        {"emoji", "\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},
    };
    // U+00A0 is the first character after the C1 range, so it stays, while U+0080 beside it is
    // spelled out.
    for (const auto& c : cases) EXPECT_EQ(TerminalSafeText(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace ombrix::common
