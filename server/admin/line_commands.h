#pragma once
// "ombrix-server line add|set|remove|list". Each returns the process exit code.

#include "server/admin/command_context.h"

namespace ombrix::server {

int LineAddCommand(const CommandContext& ctx, CommandArgs args);
int LineSetCommand(const CommandContext& ctx, CommandArgs args);
int LineRemoveCommand(const CommandContext& ctx, CommandArgs args);
int LineListCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
