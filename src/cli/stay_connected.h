#pragma once
// connect --stay: the connection that the connect command brought up is kept. The command
// stays in the foreground, watches the connection and dials the same line again after a drop
// (session::ConnectionKeeper), printing one JSON line per event, until SIGINT or SIGTERM hang
// up (exit 0) or the tries give up (exit 1).

#include "core/net/dialer.h"
#include "core/session/client_state.h"
#include "core/session/connect_step.h"

namespace ombrix::cli {

// `first` is the report of the connect that is up on `dialer`; the stop signals are caught
// already. Returns the exit code.
int StayConnected(session::ClientState& state, net::CRasTunrel& dialer,
                  const session::ConnectChoice& choice, const session::ConnectReport& first);

}  // namespace ombrix::cli
