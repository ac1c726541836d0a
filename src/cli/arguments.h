#pragma once
// Command-line words and options of ombrix-cli. "--name value" options and bare "--flag"s may
// stand anywhere after the program name; everything else is a positional word.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Arguments
{
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    bool Flag(const std::string& name) const { return flags.count(name) > 0; }
    std::optional<std::string> Option(const std::string& name) const;
};

// Parses argv[1..]. `flagNames` are the options that take no value. Sets `error` and returns
// nothing on a malformed line (an option without its value, an unknown "--" word).
std::optional<Arguments> ParseArguments(int argc, char** argv,
                                        const std::set<std::string>& flagNames,
                                        const std::set<std::string>& valueNames,
                                        std::string& error);

}  // namespace ombrix::cli
