#pragma once
// The command line of ombrix-cli: its commands with the options and words each takes, read by
// the shared parser (command_line/option_parser.h) and shown by --help from the same table.

#include "command_line/option_parser.h"
#include "core/common/exit_codes.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::cli {

using enum common::ExitCode;
// The cause that the JSON of kExitTooManyAttempts names.
inline constexpr const char* kTooManyAttemptsCause = "too-many-attempts";

// The words and options of a command line: words[0] is the command.
using Arguments = command_line::ParsedLine;

// A command: its first word, its second word where the group has verbs, what runs it, and what
// it takes besides the program's own options.
struct Command
{
    std::string_view group;
    std::string_view verb;  // empty: any second word (or none)
    int (*run)(const Arguments&);
    std::vector<command_line::Option> options = {};
    std::string_view words = {};  // after the command's own words, as --help shows them
    std::size_t maxWords = command_line::kAnyNumberOfWords;  // the command's own words included
    bool listed = true;  // false: a group's catch-all, which leaves the verb's error to the group

    std::string Name() const;
};

// What a command line asks for: one of the answers, or a command with its arguments.
struct CommandLine
{
    bool help = false;
    bool version = false;
    const Command* command = nullptr;  // unless help or version
    Arguments args;
};

// Finds the command and reads its options (the program's own are allowed everywhere); the
// usage error names the command once it is known.
common::ValueOrError<CommandLine, command_line::UsageError> ReadCommandLine(int argc, char** argv);

// The --help text, made from the command table.
std::string UsageText();

}  // namespace ombrix::cli
