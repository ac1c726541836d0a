#pragma once
// "ombrix-server account add|set|remove|list|unlock". Passwords come only from standard input.
// Each returns the process exit code.

#include "server/admin/command_context.h"

namespace ombrix::server {

int AccountAddCommand(const CommandContext& ctx, CommandArgs args);
int AccountSetCommand(const CommandContext& ctx, CommandArgs args);
int AccountRemoveCommand(const CommandContext& ctx, CommandArgs args);
int AccountListCommand(const CommandContext& ctx, CommandArgs args);
// Clears the account's failed logins, so that its next check waits for nothing.
int AccountUnlockCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
