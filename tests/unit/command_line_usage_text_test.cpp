// Usage lines are made from the option tables the parser reads.

#include "command_line/usage_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::command_line {
namespace {

TEST(CommandLineUsageText, ShowsEachOptionAsTheParserTakesIt)
{
    // A required option stands bare and an optional one in square brackets. A group is joined with
    // bars, inside parentheses when required and square brackets when optional. An optional value
    // gets brackets of its own, giving "[--burst [N]]".
    const std::vector<Option> options = {
        {"user", Takes::Value, "U", Need::Required},
        {"password-stdin"},
        {"line", Takes::Value, "NAME", Need::Required, "line"},
        {"last", Takes::Nothing, {}, Need::Required, "line"},
        {"burst", Takes::OptionalValue, "N"},
        {"apply", Takes::Nothing, {}, Need::Optional, "change"},
        {"remove", Takes::Nothing, {}, Need::Optional, "change"},
    };
    // A width of 200 keeps the result on one line; the expected string is split in the source
    // alone.
    EXPECT_EQ(UsageLine("  ", "connect", options, "HOST ...", 200),
              "  connect --user U [--password-stdin] (--line NAME | --last) [--burst [N]] "
              "[--apply | --remove] HOST ...\n");
    EXPECT_EQ(UsageLine("usage: ", "ombrix-news", {}, "URL"), "usage: ombrix-news URL\n");
}

TEST(CommandLineUsageText, WrapsBetweenOptions)
{
    const std::vector<Option> options = {
        {"first", Takes::Value, "AAAA"},
        {"second", Takes::Value, "BBBB"},
        {"third", Takes::Value, "CCCC"},
    };
    // The first line is 36 characters long, and " [--third CCCC]" would bring it to 51, past the
    // 40 allowed. The option moves whole to a deeper indented line, so its name and value stay
    // together.
    EXPECT_EQ(UsageLine("  ", "cmd", options, {}, 40),
              "  cmd [--first AAAA] [--second BBBB]\n"
              "        [--third CCCC]\n");
}

}  // namespace
}  // namespace ombrix::command_line
