#pragma once
// "ombrix-server release set|show|updater|signer". Each returns the process exit code.

#include "server/admin/command_context.h"

namespace ombrix::server {

int ReleaseSetCommand(const CommandContext& ctx, CommandArgs args);
int ReleaseShowCommand(const CommandContext& ctx, CommandArgs args);
// Stores a file, signed with the service's key, as the updater offered as update.exe.
int ReleaseUpdaterCommand(const CommandContext& ctx, CommandArgs args);
// Writes the public key that verifies the updater's signature (PEM) to a file.
int ReleaseSignerCommand(const CommandContext& ctx, CommandArgs args);

}  // namespace ombrix::server
