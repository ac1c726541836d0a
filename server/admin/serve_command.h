#pragma once
// "ombrix-server serve": opens the database read-only, listens, prints
// "listening on http://HOST:PORT/" and serves until SIGINT or SIGTERM.

#include "server/admin/command_context.h"

namespace ombrix::server {

// ctx names the command "serve" and shows no usage text. Returns the process exit code.
int ServeCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
