/*
 * Sorts a failed dial into one cause, taking the evidence in order of rank: an unreachable bus,
 * then the D-Bus error's name and message, then the VPN reason, the active connection's reason and
 * the expired time limit. An error that matches no rule does not end the search but falls through
 * to the reasons. RefusedCall and EndedConnection fill in the facts of their own case and leave
 * the other fields at their defaults.
 */
#include "core/platform/dial_cause.h"

#include <string_view>
#include <utility>

namespace ombrix::platform {
namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool NameEnds(std::string_view name, std::string_view tail)
{
    // The size is checked first because the subtraction is unsigned: with a shorter name it would
    // wrap and make substr throw.
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}

DialCause FromReason(int reason)
{
    switch (reason) {
        case kVpnReasonServiceStartFailed:
            // The plugin's service could not be started: its program is not installed.
            return DialCause::PluginMissing;
        case kVpnReasonConnectTimeout:
        case kVpnReasonServiceStartTimeout:
            return DialCause::NoAnswer;
        case kVpnReasonLoginFailed:
        case kVpnReasonNoSecrets:
            return DialCause::LoginRefused;
        case kVpnReasonDeviceDisconnected:
        case kVpnReasonServiceStopped:
        case kVpnReasonConnectionRemoved:
        case kVpnReasonUserDisconnected:
            return DialCause::DroppedDuringSetup;
        // Reasons without a case, such as kVpnReasonIpConfigInvalid, end as Other.
        default:
            return DialCause::Other;
    }
}

}  // namespace

DialFailureFacts RefusedCall(std::string busError, std::string busMessage)
{
    DialFailureFacts facts;
    facts.busError = std::move(busError);
    facts.busMessage = std::move(busMessage);
    return facts;
}

DialFailureFacts EndedConnection(int vpnReason)
{
    DialFailureFacts facts;
    facts.vpnReason = vpnReason;
    return facts;
}

DialCause ClassifyDialFailure(const DialFailureFacts& facts)
{
    if (facts.busUnreachable) return DialCause::NetworkManagerMissing;
    const std::string_view error = facts.busError;
    if (!error.empty()) {
        if (error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            error == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
            error == "org.freedesktop.DBus.Error.NoServer" ||
            error == "org.freedesktop.DBus.Error.Spawn.ServiceNotFound")
            return DialCause::NetworkManagerMissing;
        // Only the tail is compared, so the error matches under whichever interface prefix it
        // comes with, for example org.freedesktop.NetworkManager.Settings.PermissionDenied.
        if (NameEnds(error, ".PermissionDenied") ||
            error == "org.freedesktop.DBus.Error.AccessDenied" ||
            error == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
            return DialCause::NotAllowed;
        // NetworkManager names the VPN service it could not find ("The VPN service '…' was not
        // installed"), or refuses the profile's service type.
        if (Contains(facts.busMessage, "not installed") || Contains(facts.busMessage, "plugin") ||
            NameEnds(error, ".ServiceUnavailable") ||
            (NameEnds(error, ".InvalidProperty") && Contains(facts.busMessage, "service-type")))
            return DialCause::PluginMissing;
        if (error == "org.freedesktop.DBus.Error.NoReply" ||
            error == "org.freedesktop.DBus.Error.Timeout")
            return DialCause::NoAnswer;
    }
    // The comparison leaves out -1, 0 and 1, which explain nothing: with vpnReason 0 and
    // activeReason 10 the answer is LoginRefused.
    if (facts.vpnReason > kVpnReasonNone) return FromReason(facts.vpnReason);
    if (facts.activeReason > kVpnReasonNone) return FromReason(facts.activeReason);
    if (facts.waitedOut) return DialCause::NoAnswer;
    return DialCause::Other;
}

int ReportedReason(const DialFailureFacts& facts)
{
    // Here 0 and 1 count as reported; only a negative value passes on to activeReason.
    if (facts.vpnReason >= 0) return facts.vpnReason;
    return facts.activeReason;
}

}  // namespace ombrix::platform
