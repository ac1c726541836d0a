#pragma once
// Connecting and disconnecting as the main window does it, without the window: the checks of
// the connect command, the line choice, the tunnel mode of the account's service tier, the
// dial and the game routes. The caller shows the status texts through the callback, answers
// the slow-line question, and shows the report's boxes and final status when the call returns.

#include "core/common/result.h"
#include "core/net/dialer.h"
#include "core/net/tunnel_address.h"
#include "core/platform/dial_cause.h"
#include "core/session/client_state.h"
#include "core/session/dial_doctor.h"
#include "core/session/route_list.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

inline constexpr int kSlowLineLimit = 248;  // milliseconds; slower lines ask first

enum class ConnectOutcome
{
    NotReady,          // the lines are not ready: nothing happens
    AlreadyOnline,     // the account is online elsewhere
    UnknownLine,       // the line text names no catalogue record
    SlowLineDeclined,  // the user did not confirm a slow line
    Expired,
    Failed,  // the dial failed
    Connected,
};

// What the connect command works with besides the client state: the window's members and
// the caller's part in the dialogue.
struct ConnectContext
{
    net::CRasTunrel* dialer = nullptr;
    // Status texts set while the work goes on ("正在连接..." before the dial).
    std::function<void(std::string_view)> setStatusText;
    // The slow-line question (common::kSlowLineQuestion, Yes/No): true to go on. Unset: No.
    std::function<bool()> confirmSlowLine;
    // The system's L2TP parts, checked around the dial; null: not checked. With them a plugin
    // that cannot negotiate MPPE is told of before the dial (`warn`), a link that came up
    // without MPPE is hung up as a failure, and a failure NetworkManager gave no reason for
    // names what the local checks find.
    const DoctorProbes* probes = nullptr;
    std::function<void(std::string_view)> warn;
    // Asked for from another thread, it ends the dial at once: hung up, nothing left.
    std::stop_token stop;
    // The game route list; a bare name is looked for in the current folder.
    std::filesystem::path routeFile = kRouteFileName;
};

// The current texts of the line list box and the game list box.
struct ConnectChoice
{
    std::string lineText;
    std::string gameText;
};

// What happened. The caller shows, in this order: `failure` (a message box), `finalStatus`
// (the status line), then `routeFailure` (a message box about the game's route file).
struct ConnectReport
{
    ConnectOutcome outcome = ConnectOutcome::NotReady;
    std::optional<common::Failure> failure;
    // Why a dial failed, and the line `failure` ends with (None and empty otherwise).
    platform::DialCause cause = platform::DialCause::None;
    int reason = -1;
    std::string causeLine;
    std::string finalStatus;
    std::optional<common::Failure> routeFailure;
    int tunnelMode = net::kTunnelFull;
    std::string lineAddress;  // the line that was dialled
    std::string lineName;
    std::string tunnelAddress;
    std::vector<RouteEntry> routes;           // the game routes led through the tunnel
    std::vector<RouteRefusal> refusedRoutes;  // those the routing table refused, with why
    bool routesByNetworkManager = false;
};

// The connect command: the checks, then the connect step.
ConnectReport RunConnectCommand(ClientState& state, ConnectContext& context,
                                const ConnectChoice& choice);

// The connect step alone: dial the line chosen by the state's line choice and chosen line.
ConnectReport RunConnectStep(ClientState& state, ConnectContext& context,
                             const ConnectChoice& choice);

// The same line again after the connection dropped: `first` is the report of the connect
// that brought it up. The tunnel mode and the game routes are worked out as they were then
// (the same account and `choice`); the last line stays as it is.
ConnectReport RunRedialStep(ClientState& state, ConnectContext& context,
                            const ConnectChoice& choice, const ConnectReport& first);

// Hangs up (also when no connection is up) and shows the disconnected status.
void RunDisconnect(ConnectContext& context);

// The address renewal that follows the disconnect button.
void RenewAddresses();

// The first catalogue record whose name is exactly `lineText`; -1 when there is none.
int ResolveLine(const catalogue::ServerList& servers, std::string_view lineText);

}  // namespace ombrix::session
