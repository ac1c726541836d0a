#pragma once
// Connecting and disconnecting as the main window does it, without the window: the checks of
// the connect command, the line choice, the tunnel mode of the account's service tier, the
// dial and the game routes. The window (or the command line) shows the status texts through
// the callback and sets its controls from the outcome.

#include "core/service/login_result.h"
#include "core/session/route_list.h"
#include "core/net/ras_tunrel.h"
#include "core/net/tunnel_address.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

inline constexpr const char* kAlreadyOnlineMessage =
    "您的账号已经登录了加速服务器，请联系在线客服！";
inline constexpr const char* kSlowLineQuestion =
    "该线路可能会导致您的网速慢，建议选择其他快速线路！你是否坚连接该线路";
inline constexpr const char* kExpiredMessage = "用户已经过期,请点击在线充值！";
inline constexpr const char* kExpiredStatus = "用户已经过期，请购买服务！";
inline constexpr const char* kConnectingStatus = "正在连接...";
inline constexpr const char* kConnectFailedStatus = "连接失败.";
inline constexpr const char* kDisconnectedStatus = "连接断开";

inline constexpr int kSlowLineLimit = 248;  // milliseconds; slower lines ask first
inline constexpr int kGameTier = 19;

enum class ConnectOutcome
{
    NotReady,          // the lines are not ready: nothing happens
    AlreadyOnline,     // the account is online elsewhere
    UnknownLine,       // the line text names no catalogue record
    SlowLineDeclined,  // the user did not confirm a slow line
    Expired,
    Failed,  // the dial failed; the dialer showed its message
    Connected,
};

// What the connect command works with: the window's members.
struct ConnectContext
{
    service::LoginResult account;
    net::CRasTunrel* dialer = nullptr;
    net::TunnelSnapshot snapshot;  // replaced by every connect step
    std::function<void(std::string_view)> setStatusText;
};

// The current texts of the line list box and the game list box.
struct ConnectChoice
{
    std::string lineText;
    std::string gameText;
};

struct ConnectReport
{
    ConnectOutcome outcome = ConnectOutcome::NotReady;
    int tunnelMode = net::kTunnelFull;
    std::string lineAddress;  // the line that was dialled
    std::string lineName;
    std::string tunnelAddress;
    std::vector<RouteEntry> routes;  // the game routes led through the tunnel
    bool routesByNetworkManager = false;
};

// The connect command: the checks, then the connect step.
ConnectReport RunConnectCommand(ConnectContext& context, const ConnectChoice& choice);

// The connect step alone: dial the line chosen by LineChoice / ChosenLine.
ConnectReport RunConnectStep(ConnectContext& context, const ConnectChoice& choice);

// Hangs up (also when no connection is up) and shows the disconnected status.
void RunDisconnect(ConnectContext& context);

// The address renewal that follows the disconnect button.
void RenewAddresses();

// The first catalogue record whose name is exactly `lineText`; -1 when there is none.
int ResolveLine(std::string_view lineText);

}  // namespace ombrix::session
