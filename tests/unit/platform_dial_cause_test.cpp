#include "core/net/dial_cause_text.h"
#include "core/platform/dial_cause.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ombrix::platform {
namespace {

DialFailureFacts Unreachable()
{
    DialFailureFacts facts;
    // The other facts stay at their defaults, so the row shows that this flag settles the cause
    // alone.
    facts.busUnreachable = true;
    return facts;
}

DialFailureFacts WaitedOut()
{
    DialFailureFacts facts;
    facts.waitedOut = true;
    return facts;
}

DialFailureFacts ActiveEnded(int reason)
{
    DialFailureFacts facts;
    // Sets the active connection's reason and leaves the VPN's own at its default, which shows
    // that this reason counts when it is the only one.
    facts.activeReason = reason;
    return facts;
}

// What NetworkManager reports for each way a dial fails, and the cause the user is told.
TEST(DialCause, ClassifiesWhatNetworkManagerReported)
{
    struct Case
    {
        const char* name;
        DialFailureFacts facts;
        DialCause cause;
    };
    // Several facts can lead to one cause: a time-out reported as a reason, the dial's own limit
    // and a bus call without reply all give NoAnswer. Facts left at their defaults, and reasons
    // with no cause of their own, end in Other.
    const Case cases[] = {
        {"no system bus", Unreachable(), DialCause::NetworkManagerMissing},
        {"nobody owns the name",
         RefusedCall("org.freedesktop.DBus.Error.ServiceUnknown",
                     "The name org.freedesktop.NetworkManager was not provided"),
         DialCause::NetworkManagerMissing},
        {"name has no owner", RefusedCall("org.freedesktop.DBus.Error.NameHasNoOwner", ""),
         DialCause::NetworkManagerMissing},
        {"settings refuse the profile",
         RefusedCall("org.freedesktop.NetworkManager.Settings.PermissionDenied", ""),
         DialCause::NotAllowed},
        {"activation refused", RefusedCall("org.freedesktop.NetworkManager.PermissionDenied", ""),
         DialCause::NotAllowed},
        {"bus policy refuses", RefusedCall("org.freedesktop.DBus.Error.AccessDenied", ""),
         DialCause::NotAllowed},
        {"plugin not installed",
         RefusedCall("org.freedesktop.NetworkManager.ActiveConnection.UnknownConnection",
                     "The VPN service 'org.freedesktop.NetworkManager.l2tp' was not installed."),
         DialCause::PluginMissing},
        {"plugin could not start", EndedConnection(kVpnReasonServiceStartFailed),
         DialCause::PluginMissing},
        {"connect time-out", EndedConnection(kVpnReasonConnectTimeout), DialCause::NoAnswer},
        {"service start time-out", EndedConnection(kVpnReasonServiceStartTimeout),
         DialCause::NoAnswer},
        {"our own limit", WaitedOut(), DialCause::NoAnswer},
        {"bus call timed out", RefusedCall("org.freedesktop.DBus.Error.NoReply", ""),
         DialCause::NoAnswer},
        {"login failed", EndedConnection(kVpnReasonLoginFailed), DialCause::LoginRefused},
        {"no secrets", EndedConnection(kVpnReasonNoSecrets), DialCause::LoginRefused},
        {"device went", EndedConnection(kVpnReasonDeviceDisconnected),
         DialCause::DroppedDuringSetup},
        {"service stopped", ActiveEnded(kVpnReasonServiceStopped), DialCause::DroppedDuringSetup},
        {"ip config invalid", EndedConnection(kVpnReasonIpConfigInvalid), DialCause::Other},
        {"unknown reason", EndedConnection(kVpnReasonUnknown), DialCause::Other},
        {"nothing reported", {}, DialCause::Other},
        // The VPN's own reason is more precise than the active connection's.
        {"both reasons",
         [] {
             // None of the builders above sets both reasons, so a lambda called on the spot makes
             // the value for the row. The outcome LoginRefused shows that the 4 is passed over.
             DialFailureFacts facts = EndedConnection(kVpnReasonLoginFailed);
             facts.activeReason = 4;
             return facts;
         }(),
         DialCause::LoginRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyDialFailure(c.facts), c.cause);
    }
}

TEST(DialCause, EachCauseHasItsWordLineAndExitCode)
{
    const DialCause causes[] = {DialCause::NetworkManagerMissing,
                                DialCause::PluginMissing,
                                DialCause::NotAllowed,
                                DialCause::NoAnswer,
                                DialCause::LoginRefused,
                                DialCause::DroppedDuringSetup,
                                DialCause::EncryptionUnavailable,
                                DialCause::Other};
    std::set<std::string> words;
    std::set<std::string> lines;
    std::set<int> codes;
    for (DialCause cause : causes) {
        words.insert(std::string(net::DialCauseWord(cause)));
        lines.insert(net::DialCauseLine(cause, 5));
        codes.insert(net::DialCauseExitCode(cause));
        EXPECT_GE(net::DialCauseExitCode(cause), 10);
    }
    EXPECT_EQ(words.size(), std::size(causes));
    EXPECT_EQ(lines.size(), std::size(causes));
    EXPECT_EQ(codes.size(), std::size(causes));
    EXPECT_EQ(net::DialCauseWord(DialCause::LoginRefused), "login-refused");
    EXPECT_EQ(net::DialCauseLine(DialCause::LoginRefused, -1), "原因：服务器拒绝了用户名或密码。");
    EXPECT_EQ(net::DialCauseLine(DialCause::Other, 5), "原因：NetworkManager 报告的原因代码为 5。");
    // A refused password reaches the client only as reason 0, like other ends of the set-up.
    EXPECT_EQ(
        net::DialCauseLine(DialCause::Other, 0),
        "原因：连接在验证或协商时被结束，L2TP 插件没有说明原因（用户名或密码错误时也是如此）。");
    EXPECT_EQ(net::DialCauseWord(DialCause::None), "");
    EXPECT_EQ(net::DialCauseExitCode(DialCause::None), 0);
}

}  // namespace
}  // namespace ombrix::platform
