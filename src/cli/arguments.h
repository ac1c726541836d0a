#pragma once
// Command-line words and options of ombrix-cli. "--name value" options and bare "--flag"s may
// stand anywhere after the program name; everything else is a positional word.

#include "core/common/exit_codes.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrix::cli {

using enum common::ExitCode;
// The cause that the JSON of kExitTooManyAttempts names.
inline constexpr const char* kTooManyAttemptsCause = "too-many-attempts";

struct Arguments
{
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    bool Flag(const std::string& name) const { return flags.count(name) > 0; }
    std::optional<std::string> Option(const std::string& name) const;
};

// The options that a command line may carry, by name without the leading "--".
struct OptionNames
{
    std::set<std::string> flags = {};   // options that take no value
    std::set<std::string> values = {};  // "--name value" options
    // "--name [value]" options: the next word is the value unless it is an option itself.
    std::set<std::string> optionalValues = {};

    OptionNames& Add(const OptionNames& more);
};

// Parses argv[1..] with the options `names` allows. Sets `error` and returns nothing on a
// malformed line (an option without its value, a "--" word that is not one of them).
std::optional<Arguments> ParseArguments(int argc, char** argv, const OptionNames& names,
                                        std::string& error);

}  // namespace ombrix::cli
