/*
 * Sorts the command line into positional words, bare flags and options with values, guided by the
 * sets of names the caller allows, and stops at the first malformed option.
 */
#include "cli/arguments.h"

namespace ombrix::cli {

// Nothing means the option was not given; an empty string means it was given without a value or
// with an empty one.
std::optional<std::string> Arguments::Option(const std::string& name) const
{
    const auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

OptionNames& OptionNames::Add(const OptionNames& more)
{
    flags.insert(more.flags.begin(), more.flags.end());
    values.insert(more.values.begin(), more.values.end());
    optionalValues.insert(more.optionalValues.begin(), more.optionalValues.end());
    return *this;
}

std::optional<Arguments> ParseArguments(int argc, char** argv, const OptionNames& names,
                                        std::string& error)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "--" is an ordinary word and does not end the options; so is anything with a
        // single dash, such as "-5".
        if (!word.starts_with("--") || word == "--") {
            args.words.push_back(word);
            continue;
        }
        const std::string name = word.substr(2);
        if (names.flags.count(name)) {
            args.flags.insert(name);
        } else if (names.values.count(name)) {
            if (i + 1 >= argc) {
                error = "option " + word + " needs a value";
                return std::nullopt;
            }
            // The next word is taken as it stands, even one that starts with "--". A repeated
            // option keeps its last value.
            args.options[name] = argv[++i];
        } else if (names.optionalValues.count(name)) {
            // "--name 5" stores "5"; "--name --other" stores "" and leaves "--other" for the next
            // turn.
            const bool valueFollows = i + 1 < argc && !std::string(argv[i + 1]).starts_with("--");
            args.options[name] = valueFollows ? argv[++i] : "";
        } else {
            error = "unknown option " + word;
            return std::nullopt;
        }
    }
    return args;
}

}  // namespace ombrix::cli
