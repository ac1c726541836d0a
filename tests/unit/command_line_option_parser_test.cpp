// The one reading of the command line that ombrix, ombrix-news, ombrix-cli and ombrix-server
// share: each line either reads into words and options or is refused with the reason.

#include "command_line/option_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ombrix::command_line {
namespace {

// Each row gives the name, whether a value is taken, the value's placeholder, the need and the
// group. --db is required, so a case about another matter has to supply it or expect an error that
// is reported earlier. --line and --last share the group "line", which lets at most one of them
// appear.
const std::vector<Option> kOptions = {
    {"db", Takes::Value, "FILE", Need::Required},
    {"json"},
    {"burst", Takes::OptionalValue, "N"},
    {"search", Takes::Value, "TEXT"},
    {"line", Takes::Value, "NAME", Need::Optional, "line"},
    {"last", Takes::Nothing, {}, Need::Optional, "line"},
};

// The last three members have defaults, so a refused line is written as name, arguments and error
// alone; the loop does not compare words, values or flags for it.
struct Case
{
    const char* name;
    std::vector<std::string> args;
    std::string error;  // empty: the line is read
    std::vector<std::string> words = {};
    // An optional value that was left out is kept as an empty string under its option's name,
    // which differs from an option that was not given and has no entry at all.
    std::map<std::string, std::string, std::less<>> values = {};
    std::set<std::string, std::less<>> flags = {};
};

TEST(CommandLineParser, ReadsOrRefusesEachLine)
{
    // A required value takes the next argument whatever it looks like: in "--db --json" the value
    // is "--json" and no flag is set. An optional value yields to an option: in "--burst --json"
    // burst is stored empty and json is set. The lone "--search" also lacks --db, yet the expected
    // message is about its value, so that error comes before the check for required options.
    const Case cases[] = {
        {"value and flag anywhere",
         {"a", "--json", "--db", "x.db", "b"},
         "",
         {"a", "b"},
         {{"db", "x.db"}},
         {"json"}},
        {"name=value", {"--db=x.db"}, "", {}, {{"db", "x.db"}}},
        {"name= gives an empty value", {"--db="}, "", {}, {{"db", ""}}},
        {"a value may start with dashes", {"--db", "--json"}, "", {}, {{"db", "--json"}}},
        {"a single dash is a word", {"--db", "d", "-5", "-h"}, "", {"-5", "-h"}, {{"db", "d"}}},
        {"-- ends the options",
         {"--db", "d", "--", "--json", "--"},
         "",
         {"--json", "--"},
         {{"db", "d"}}},
        {"optional value given",
         {"--db", "d", "--burst", "5"},
         "",
         {},
         {{"db", "d"}, {"burst", "5"}}},
        {"optional value before an option",
         {"--db", "d", "--burst", "--json"},
         "",
         {},
         {{"db", "d"}, {"burst", ""}},
         {"json"}},
        {"optional value at the end",
         {"--db", "d", "--burst"},
         "",
         {},
         {{"db", "d"}, {"burst", ""}}},
        {"optional value inline",
         {"--db", "d", "--burst=7"},
         "",
         {},
         {{"db", "d"}, {"burst", "7"}}},
        {"one of a group", {"--db", "d", "--last"}, "", {}, {{"db", "d"}}, {"last"}},
        {"repeated value", {"--db", "a", "--db", "b"}, "option --db given twice"},
        {"repeated flag", {"--db", "a", "--json", "--json"}, "option --json given twice"},
        {"repeated through name=value", {"--db=a", "--db", "b"}, "option --db given twice"},
        {"unknown option", {"--db", "a", "--reveal"}, "unknown option --reveal"},
        {"unknown option with a value", {"--db", "a", "--user=me"}, "unknown option --user"},
        {"missing value", {"--search"}, "option --search needs a value"},
        {"value given to a flag", {"--db", "a", "--json=1"}, "option --json takes no value"},
        {"required option missing", {"--json"}, "option --db is required"},
        {"two of a group",
         {"--db", "a", "--line", "x", "--last"},
         "options --line and --last exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No word limit is given here, and cases with two words are expected to be read, so the
        // default limit must allow at least two.
        const ParseResult read = Parse(c.args, Grammar{kOptions});
        if (!c.error.empty()) {
            // A fatal check, because error() has a meaning only on a refused line. It leaves the
            // whole test, so later cases are not run after it fails.
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(read.has_value()) << read.error().message;
        // Whole containers are compared, so an extra word, value or flag fails the case just as a
        // missing one does.
        EXPECT_EQ(read->words, c.words);
        EXPECT_EQ(read->values, c.values);
        EXPECT_EQ(read->flags, c.flags);
    }
}

// The limit applies to words wherever they stand, and the message names the first word beyond it.
// With a limit of 4, "settings get A B C" has five words and C is the one refused. A word after
// "--" counts too, so "status" is refused there when the limit is 0.
TEST(CommandLineParser, CountsWordsAgainstTheCommand)
{
    const std::vector<Option> none;
    struct WordsCase
    {
        std::vector<std::string> args;
        std::size_t maxWords;
        std::string error;
    };
    const WordsCase cases[] = {
        {{"status"}, 1, ""},
        {{"status", "now"}, 1, "unexpected word now"},
        {{"--", "status"}, 0, "unexpected word status"},
        {{"settings", "get", "A", "B", "C"}, 4, "unexpected word C"},
        {{"ping", "a", "b", "c"}, kAnyNumberOfWords, ""},
    };
    for (const WordsCase& c : cases) {
        // The last argument labels the case, so a case must have at least one argument: back() on
        // an empty vector is undefined.
        SCOPED_TRACE(c.args.back());
        const ParseResult read = Parse(c.args, Grammar{none, c.maxWords});
        // A line that was read is compared as an empty message, so this one check covers both
        // outcomes.
        EXPECT_EQ(read.has_value() ? "" : read.error().message, c.error);
    }
}

// With the third grammar field set, an option missing from the table goes into the words unchanged
// and in its place, so another reader can be handed them. "--style=fusion" therefore keeps its
// "=fusion" part, while the known --version is taken out and becomes a flag.
TEST(CommandLineParser, LeavesUnknownOptionsToAnotherReaderWhenAsked)
{
    const std::vector<Option> answers = {{"help"}, {"version"}};
    const std::vector<std::string> args = {"-platform", "xcb", "--style=fusion", "--version"};
    const ParseResult read = Parse(args, Grammar{answers, kAnyNumberOfWords, true});
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_TRUE(read->Flag("version"));
    EXPECT_FALSE(read->Flag("help"));
    EXPECT_EQ(read->words, (std::vector<std::string>{"-platform", "xcb", "--style=fusion"}));
    // The same arguments fail under the default grammar. Its word limit admits the two words
    // "-platform" and "xcb", as the first test shows, so the refusal comes from the unknown
    // --style.
    EXPECT_FALSE(Parse(args, Grammar{answers}).has_value());
}

// Need::Required on members of a group asks for one of them, not for each. The message lists the
// members in table order, and --last alone is then enough to satisfy the group.
TEST(CommandLineParser, RequiredGroupNeedsOneMember)
{
    const std::vector<Option> options = {
        {"line", Takes::Value, "NAME", Need::Required, "line"},
        {"last", Takes::Nothing, {}, Need::Required, "line"},
    };
    const std::vector<std::string> none;
    const ParseResult read = Parse(none, Grammar{options});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "one of --line or --last is required");
    const std::vector<std::string> last = {"--last"};
    EXPECT_TRUE(Parse(last, Grammar{options}).has_value());
}

TEST(CommandLineParser, ReadsArgvAfterTheProgramName)
{
    const char* argv[] = {"ombrix-news", "--help"};
    const std::vector<Option> answers = {{"help"}};
    // The count of 2 includes the program name, as in main. The empty word list below proves that
    // argv[0] was skipped and not read as a word.
    const ParseResult read = Parse(2, argv, Grammar{answers});
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->Flag("help"));
    EXPECT_TRUE(read->words.empty());
}

}  // namespace
}  // namespace ombrix::command_line
