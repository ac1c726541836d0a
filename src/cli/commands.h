#pragma once
// The command groups of ombrix-cli. Each returns the process exit code.

#include "cli/arguments.h"
#include "core/session/client_state.h"

namespace ombrix::cli {

int RunAccountCommand(const Arguments& args);
int RunSettingsCommand(const Arguments& args);
int RunPingCommand(const Arguments& args);
int RunTunnelSnapshotCommand(const Arguments& args);
int RunTunnelAddressCommand(const Arguments& args);
int RunRouteCommand(const Arguments& args);
int RunCatalogCommand(const Arguments& args);
int RunConnectCommand(const Arguments& args);
int RunDisconnectCommand(const Arguments& args);
int RunStatusCommand(const Arguments& args);
int RunMonitorCommand(const Arguments& args);
int RunDoctorCommand(const Arguments& args);

// Loads the server catalogue in the current folder into the state as the login does; returns
// the final state.
int LoadCatalogue(session::ClientState& state);

// Prints a usage error on stderr and returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace ombrix::cli
