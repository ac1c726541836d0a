#pragma once
// What the administration commands share: where messages go, the usage text, and one opening
// (options parsed and checked, the database opened) before each command does its own part. The
// options each command takes are its row of the command table (command_table.h).

#include "command_line/option_parser.h"
#include "server/admin/command_options.h"
#include "server/storage/database.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

using CommandArgs = std::span<const std::string>;
using OptionNames = std::vector<std::string_view>;

// Where one command's messages go, and the command's name to put in front of them.
struct CommandContext
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    std::string name;
    bool showUsage = true;  // print the usage text after a usage message
    std::span<const command_line::Option> options = {};  // what the command takes

    // Prints the message and (when showUsage) the usage text; returns kExitUsage.
    int Usage(const std::string& message) const;
    // Prints the message; returns kExitFailed.
    int Failed(const std::string& message) const;
    // kExitOk, or the error's message and kExitFailed.
    int Report(const Done& done) const;
    void Print(const nlohmann::json& value) const;
};

OptionNames Concat(const OptionNames& a, const OptionNames& b);

// How a command opens the database named by --db.
struct CommandShape
{
    Database::Mode mode = Database::Mode::Existing;
    int connections = 1;
};

// Looks at the parsed options before the database is touched: kExitOk to go on, else the exit
// code after printing why.
using CommandCheck = std::function<int(const CommandOptions& options)>;
using CommandBody = std::function<int(const CommandOptions& options, Database& db)>;

// The opening every command shares: parses the options of ctx.options (a usage message for
// unknown, repeated or missing ones, or a stray word), runs check, opens the database (its
// failure printed) and returns what body returns.
int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandCheck& check, const CommandBody& body);
int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandCheck& check,
               const CommandBody& body);
int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandBody& body);
int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandBody& body);

}  // namespace ombrix::server
