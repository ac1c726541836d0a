#pragma once
// "ombrix-server init --db FILE [--demo]": creates the schema (idempotent) and, with --demo,
// writes the demonstration data into an empty database, makes the service's signing key and
// offers the demonstration updater (when it is built) signed with it. Returns the process exit
// code.

#include "server/admin/command_context.h"

namespace ombrix::server {

int InitCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
