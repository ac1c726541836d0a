/*
 * Reads a command line in two passes. ReadWords goes from left to right, sorts the arguments into
 * words, flags and values, and stops at the first one it cannot accept. CheckWhole then judges
 * what only the complete line can show: required options, groups and the number of words. Both
 * return an error or nothing, and Parse turns that into its result, so a caller gets either a
 * whole ParsedLine or one message.
 */
#include "command_line/option_parser.h"

#include <algorithm>

namespace ombrix::command_line {
namespace {

// The result points into the grammar's own options and is valid only as long as they are; nullptr
// means an unknown name.
const Option* Find(std::span<const Option> options, std::string_view name)
{
    const auto found = std::find_if(options.begin(), options.end(),
                                    [name](const Option& o) { return o.name == name; });
    return found == options.end() ? nullptr : &*found;
}

std::string Dashed(std::string_view name)
{
    return "--" + std::string(name);
}

UsageError Error(std::string message)
{
    return UsageError{std::move(message)};
}

// Reads the words into line; returns the first reason the line is not acceptable.
std::optional<UsageError> ReadWords(std::span<const std::string> args, const Grammar& grammar,
                                    ParsedLine& line)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Words also include "-5", a lone "-" and an empty argument, as none of them starts with
        // two dashes.
        if (optionsEnded || !word.starts_with("--")) {
            line.words.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        // Only the first "=" separates: "--line=a=b" has equals at 6, so the name is the 4
        // characters "line" and the value is "a=b". Without "=" the count is huge and substr cuts
        // it at the word's end.
        const std::string_view name = std::string_view(word).substr(2, equals - 2);
        const Option* option = Find(grammar.options, name);
        if (!option) {
            if (grammar.unknownOptionsAreWords) {
                // The word is kept whole, with its dashes and any "=value", so that another reader
                // can parse it again.
                line.words.push_back(word);
                continue;
            }
            return Error("unknown option " + Dashed(name));
        }
        // Has looks among flags and values alike, so a repeat is caught whichever way the option
        // was written. Without this check emplace would silently keep the first value.
        if (line.Has(name)) return Error("option " + Dashed(name) + " given twice");
        const bool inlineValue = equals != std::string::npos;
        switch (option->takes) {
            case Takes::Nothing:
                if (inlineValue) return Error("option " + Dashed(name) + " takes no value");
                line.flags.emplace(name);
                break;
            case Takes::Value:
                if (inlineValue) {
                    line.values.emplace(name, word.substr(equals + 1));
                } else if (i + 1 < args.size()) {
                    // The next argument is taken even if it looks like an option: "--out --json"
                    // gives out the value "--json". Advancing i keeps it from being read a second
                    // time.
                    line.values.emplace(name, args[++i]);
                } else {
                    return Error("option " + Dashed(name) + " needs a value");
                }
                break;
            case Takes::OptionalValue:
                if (inlineValue) {
                    line.values.emplace(name, word.substr(equals + 1));
                } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
                    line.values.emplace(name, args[++i]);
                } else {
                    // Storing an empty string keeps the option present: Has is true and Option
                    // returns "", while an absent option returns nothing.
                    line.values.emplace(name, "");
                }
                break;
        }
    }
    return std::nullopt;
}

// The required options, the groups and the number of words.
std::optional<UsageError> CheckWhole(const Grammar& grammar, const ParsedLine& line)
{
    for (const Option& option : grammar.options) {
        // Members of a group are left to the loop below, where any one of them satisfies the
        // requirement.
        if (option.need == Need::Required && option.group.empty() && !line.Has(option.name))
            return Error("option " + Dashed(option.name) + " is required");
    }
    for (auto first = grammar.options.begin(); first != grammar.options.end(); ++first) {
        const auto sameGroup = [&](const Option& o) { return o.group == first->group; };
        // Each group once, at its first member.
        if (first->group.empty() ||
            std::find_if(grammar.options.begin(), first, sameGroup) != first)
            continue;
        std::string members;
        std::vector<std::string> given;
        bool required = false;
        for (const Option& o : grammar.options) {
            if (!sameGroup(o)) continue;
            members += (members.empty() ? "" : " or ") + Dashed(o.name);
            if (line.Has(o.name)) given.push_back(Dashed(o.name));
            // One required member is enough to make the whole group required.
            required = required || o.need == Need::Required;
        }
        // Only the first two are named, in the grammar's order and not in the order typed.
        if (given.size() > 1)
            return Error("options " + given[0] + " and " + given[1] + " exclude each other");
        if (required && given.empty()) return Error("one of " + members + " is required");
    }
    // Words count from 0, so with maxWords 2 a third word, words[2], is the one named. The index
    // is valid because the size was found larger.
    if (line.words.size() > grammar.maxWords)
        return Error("unexpected word " + line.words[grammar.maxWords]);
    return std::nullopt;
}

}  // namespace

bool ParsedLine::Flag(std::string_view name) const
{
    return flags.find(name) != flags.end();
}

bool ParsedLine::Has(std::string_view name) const
{
    return Flag(name) || values.find(name) != values.end();
}

// Returns a copy, which stays valid after the ParsedLine is gone, unlike the pointer from Value.
std::optional<std::string> ParsedLine::Option(std::string_view name) const
{
    const std::string* value = Value(name);
    if (!value) return std::nullopt;
    return *value;
}

// Finds only options that carry a value; a plain flag gives nullptr even when it was given. The
// pointer leads into the map and lives no longer than its entry.
const std::string* ParsedLine::Value(std::string_view name) const
{
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

ParseResult Parse(std::span<const std::string> args, const Grammar& grammar)
{
    ParsedLine line;
    // Errors in single arguments come first: an unknown option is reported before a missing
    // required one.
    if (auto error = ReadWords(args, grammar, line)) return common::Unexpected(*error);
    if (auto error = CheckWhole(grammar, line)) return common::Unexpected(*error);
    return line;
}

ParseResult Parse(int argc, const char* const* argv, const Grammar& grammar)
{
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's name; an argc of 0 or 1 gives an empty list, which is
    // still checked against the grammar.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return Parse(args, grammar);
}

}  // namespace ombrix::command_line
