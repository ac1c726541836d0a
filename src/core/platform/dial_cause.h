#pragma once
// Why a dial through NetworkManager failed, read from what NetworkManager reported: the D-Bus
// error of a call, the VPN connection's state reason, the active connection's state reason.
// Knows NetworkManager's names and numbers; what the user reads is made above this layer.

#include <string>

namespace ombrix::platform {

enum class DialCause
{
    None,                   // no failure
    NetworkManagerMissing,  // nothing answers for NetworkManager on the system bus
    PluginMissing,          // the L2TP VPN plugin is not installed
    NotAllowed,             // the user may not add or activate the profile
    NoAnswer,               // the server did not answer in time
    LoginRefused,           // the server refused the user name or password
    DroppedDuringSetup,     // the connection went down while it was being set up
    EncryptionUnavailable,  // the system's L2TP parts cannot negotiate the required MPPE
    Other,                  // anything else; NetworkManager's reason number tells more
};

// NetworkManager's reasons for a VPN connection's state (NMVpnConnectionStateReason); the
// active connection's reasons (NMActiveConnectionStateReason) share these numbers.
inline constexpr int kVpnReasonUnknown = 0;
inline constexpr int kVpnReasonNone = 1;
inline constexpr int kVpnReasonUserDisconnected = 2;
inline constexpr int kVpnReasonDeviceDisconnected = 3;
inline constexpr int kVpnReasonServiceStopped = 4;
inline constexpr int kVpnReasonIpConfigInvalid = 5;
inline constexpr int kVpnReasonConnectTimeout = 6;
inline constexpr int kVpnReasonServiceStartTimeout = 7;
inline constexpr int kVpnReasonServiceStartFailed = 8;
inline constexpr int kVpnReasonNoSecrets = 9;
inline constexpr int kVpnReasonLoginFailed = 10;
inline constexpr int kVpnReasonConnectionRemoved = 11;

// What is known of a failed dial. A reason of -1 was not reported.
struct DialFailureFacts
{
    bool busUnreachable = false;  // the system bus itself could not be reached
    std::string busError;         // the D-Bus error name of the call that failed, if one did
    std::string busMessage;       // its message
    int vpnReason = -1;
    int activeReason = -1;
    bool waitedOut = false;  // our own time limit for the dial passed first
};

// The facts of a call that NetworkManager (or the bus) refused, and of a connection that went
// down with a reason.
DialFailureFacts RefusedCall(std::string busError, std::string busMessage);
DialFailureFacts EndedConnection(int vpnReason);

DialCause ClassifyDialFailure(const DialFailureFacts& facts);

// The reason number that best describes the failure for the user's "other" line: the VPN
// reason when there is one, else the active connection's; -1 when neither was reported.
int ReportedReason(const DialFailureFacts& facts);

}  // namespace ombrix::platform
