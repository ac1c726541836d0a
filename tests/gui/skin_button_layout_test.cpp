/*
 * Pins how a comma-separated button value is split into picture, tooltip, position, size and
 * border. One test runs a table of values through the parser and compares the resulting fields;
 * the other checks the flags derived from a parsed layout. Malformed numbers and missing fields
 * give defined results, not errors.
 */
#include "gui/skin/button_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::skin {
namespace {

TEST(ButtonLayout, ReadsTheSevenFields)
{
    struct Case
    {
        const char* value;
        ButtonLayout expected;
    };
    // Leading blanks are skipped and reading stops at the first non-digit: 12abc gives 12, abc
    // gives 0. Too large a number becomes 2147483647. The border keeps only its low 16 bits,
    // signed: 65537 gives 1, 32768 gives -32768.
    const Case cases[] = {
        {"image\\b.bmp,登录,10,20,80,30,1", {"image\\b.bmp", "登录", 10, 20, 80, 30, 1, 7}},
        // An empty tooltip field: the run of commas is one separator, so every later field
        // shifts one place to the left and the border is missing.
        {"image\\b.bmp,,10,20,80,30,1", {"image\\b.bmp", "10", 20, 80, 30, 1, 0, 6}},
        {",,,image\\b.bmp,tip,1,2,3,4,5", {"image\\b.bmp", "tip", 1, 2, 3, 4, 5, 7}},
        {"p,t,  12,12abc,abc,-7,0", {"p", "t", 12, 12, 0, -7, 0, 7}},
        {"p,t,1,2,3,4,65536", {"p", "t", 1, 2, 3, 4, 0, 7}},
        {"p,t,1,2,3,4,-1", {"p", "t", 1, 2, 3, 4, -1, 7}},
        {"p,t,1,2,3,4,65537", {"p", "t", 1, 2, 3, 4, 1, 7}},
        {"p,t,1,2,3,4,32768", {"p", "t", 1, 2, 3, 4, -32768, 7}},
        {"p,t,1,2,3,4,0,extra,fields", {"p", "t", 1, 2, 3, 4, 0, 7}},
        {"p,t,+5,-5,3,4,0,", {"p", "t", 5, -5, 3, 4, 0, 7}},
        {"p,t,99999999999,2,3,4,0", {"p", "t", 2147483647, 2, 3, 4, 0, 7}},
        {"p,t,1", {"p", "t", 1, 0, 0, 0, 0, 3}},
        {"", {"", "", 0, 0, 0, 0, 0, 0}},
        {",,,,", {"", "", 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ButtonLayout got = ParseButtonLayout(c.value);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(got.picture, c.expected.picture);
        EXPECT_EQ(got.tooltip, c.expected.tooltip);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.borderValue, c.expected.borderValue);
        // Counts the fields found, up to 7; the ones not found stay empty or 0.
        EXPECT_EQ(got.fieldCount, c.expected.fieldCount);
    }
}

TEST(ButtonLayout, EdgeAndGeometryFlags)
{
    EXPECT_TRUE(ParseButtonLayout("p,t,1,2,3,4,1").border());
    EXPECT_TRUE(ParseButtonLayout("p,t,1,2,3,4,-1").border());
    EXPECT_FALSE(ParseButtonLayout("p,t,1,2,3,4,65536").border());
    EXPECT_FALSE(ParseButtonLayout("p,t,1,2,3,4,0").border());
    // Six fields, up to the height, are enough for a geometry; the border may be missing.
    EXPECT_TRUE(ParseButtonLayout("p,t,1,2,3,4").hasGeometry());
    EXPECT_FALSE(ParseButtonLayout("p,t,1,2,3").hasGeometry());
}

}  // namespace
}  // namespace ombrix::skin
