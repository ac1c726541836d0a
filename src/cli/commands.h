#pragma once
// The command groups of ombrix-cli. Each returns the process exit code.

#include "cli/arguments.h"

namespace ombrix::cli {

int RunAccountCommand(const Arguments& args);
int RunSettingsCommand(const Arguments& args);
int RunPingCommand(const Arguments& args);
int RunTunnelSnapshotCommand(const Arguments& args);
int RunTunnelAddressCommand(const Arguments& args);
int RunRouteCommand(const Arguments& args);
int RunCatalogCommand(const Arguments& args);

// Prints a usage error on stderr and returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace ombrix::cli
