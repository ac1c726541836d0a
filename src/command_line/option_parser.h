#pragma once
// The one reading of a command line that every program of ours shares. Options stand anywhere
// among the words: "--name value" or "--name=value", a bare "--flag", and "--name [value]" whose
// value is the next word unless that is an option itself. A single "-word" is a word (a negative
// number, or an option of Qt's). "--" ends the options: every word after it is a word. An option
// given twice, an unknown one, a value missing or given to a flag, a required option missing,
// two options of one group, and a word beyond the words allowed are usage errors; nothing
// throws.

#include "core/common/value_or_error.h"

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::command_line {

enum class Takes
{
    Nothing,        // --flag
    Value,          // --name VALUE: the next word, whatever it is
    OptionalValue,  // --name [VALUE]: the next word unless it starts with "--"
};

enum class Need
{
    Optional,
    Required,
};

// One option of a command: what the parser reads and what the usage text shows.
struct Option
{
    std::string_view name;  // without the leading "--"
    Takes takes = Takes::Nothing;
    std::string_view value = {};  // the value's name in the usage text ("FILE", "N")
    Need need = Need::Optional;
    // Options with the same non-empty group are alternatives: one of them ("(--line NAME |
    // --last)") when Required, at most one ("[--apply | --remove]") otherwise.
    std::string_view group = {};
};

// --help and --version, which every program answers instead of running; the programs with
// nothing else to take have only these.
inline constexpr Option kAnswerOptions[] = {
    {"help", Takes::Nothing, {}, Need::Optional, "answer"},
    {"version", Takes::Nothing, {}, Need::Optional, "answer"},
};

inline constexpr std::size_t kAnyNumberOfWords = std::numeric_limits<std::size_t>::max();

// What a command line may hold.
struct Grammar
{
    std::span<const Option> options;
    std::size_t maxWords = kAnyNumberOfWords;
    // An unknown "--word" is a word, left to another reader (the desktop client's Qt options).
    bool unknownOptionsAreWords = false;
};

struct UsageError
{
    std::string message;  // in plain words, naming the option or word
};

// The words and options of one command line. Names are given without the leading "--".
struct ParsedLine
{
    std::vector<std::string> words;
    std::map<std::string, std::string, std::less<>> values;  // "" for "--name" without its [value]
    std::set<std::string, std::less<>> flags;

    bool Flag(std::string_view name) const;
    bool Has(std::string_view name) const;
    std::optional<std::string> Option(std::string_view name) const;
    // The option's value; nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
};

using ParseResult = common::ValueOrError<ParsedLine, UsageError>;

ParseResult Parse(std::span<const std::string> args, const Grammar& grammar);
// argv[1 .. argc-1].
ParseResult Parse(int argc, const char* const* argv, const Grammar& grammar);

}  // namespace ombrix::command_line
