#pragma once
// What the administration commands share: where messages go, the usage text, option parsing
// with required options, and opening the database.

#include "server/admin/command_options.h"
#include "server/storage/database.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

using CommandArgs = std::span<const std::string>;
using OptionNames = std::vector<std::string_view>;

extern const char* const kCommandUsage;

// Where one command's messages go, and the command's name to put in front of them.
struct CommandContext
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    std::string name;

    // Prints the message and the usage text; returns kExitUsage.
    int Usage(const std::string& message) const;
    // Prints the message; returns kExitFailed.
    int Failed(const std::string& message) const;
    // kExitOk, or the error's message and kExitFailed.
    int Report(const Done& done) const;
    void Print(const nlohmann::json& value) const;
};

OptionNames Concat(const OptionNames& a, const OptionNames& b);

// Parses the options and checks that the required ones are present; on failure the usage
// message has been printed and code is set.
bool ParseOptions(const CommandContext& ctx, CommandArgs args, const OptionNames& valued,
                  const OptionNames& flags, const OptionNames& required, CommandOptions& options,
                  int& code);

// Opens the database named by --db; nullptr after printing the reason.
std::unique_ptr<Database> OpenDb(const CommandContext& ctx, const CommandOptions& options,
                                 Database::Mode mode);

}  // namespace ombrix::server
