#pragma once
// The options of one ombrix-server subcommand, read by the programs' shared parser
// (command_line/option_parser.h). Names are given as on the command line, "--db".

#include "command_line/option_parser.h"
#include "core/common/exit_codes.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

// The exit codes are the programs' one table (0 done, 1 failed, 2 a usage error).
using common::ExitCode;
using enum common::ExitCode;

class CommandOptions;
using ParsedOptions = common::ValueOrError<CommandOptions, command_line::UsageError>;

class CommandOptions
{
public:
    // Reads args (the words after the subcommand), which take no words of their own: the
    // options, or why they are not acceptable (unknown, repeated or required option, missing
    // value, stray word).
    static ParsedOptions Parse(std::span<const std::string> args,
                               std::span<const command_line::Option> allowed);

    bool Has(std::string_view name) const;
    // The option's value; nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
    // True when at least one of these options was given.
    bool HasAny(const std::vector<std::string_view>& names) const;

private:
    explicit CommandOptions(command_line::ParsedLine line) : line_(std::move(line)) {}

    command_line::ParsedLine line_;
};

}  // namespace ombrix::server
