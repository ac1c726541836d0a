#pragma once
// "ombrix-server release set|show". Each returns the process exit code.

#include "server/command_context.h"

namespace ombrix::server {

int ReleaseSetCommand(const CommandContext& ctx, CommandArgs args);
int ReleaseShowCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
