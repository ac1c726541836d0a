#pragma once
// The commands of ombrix-server with the options each takes: what the parser allows and what
// the usage text shows, from one table.

#include "server/admin/command_context.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

struct Subcommand
{
    std::string_view group;
    std::string_view action;  // empty: the group is the command ("init", "serve")
    int (*run)(const CommandContext&, CommandArgs);
    std::vector<command_line::Option> options;
    std::string_view note = {};  // shown under the command's usage line, in parentheses
};

std::span<const Subcommand> Subcommands();

// The usage text ("usage:" and one line per command), made from Subcommands().
std::string CommandUsage();

}  // namespace ombrix::server
