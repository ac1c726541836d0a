// CRasTunrel against the scripted NetworkManager: the profile it writes, the entry's removal
// after every dial, the error-code-to-message mapping, hanging up and the destructor.

#include "mock_network_manager_fixture.h"

#include "core/common/messages.h"
#include "core/net/dialer.h"
#include "core/platform/ras.h"
#include "core/session/line_monitor.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <functional>

namespace ombrix::net {
namespace {

using nlohmann::json;

constexpr const char* kUpGateway = "127.0.0.11";
// The non-ASCII letter makes the digest comparison below sensitive to encoding: a password
// re-encoded on its way to NetworkManager would hash differently.
constexpr const char* kPassword = "pass-Wörd-7";

// NetworkManager's form of "this profile is the calling user's".
std::string OwnPermission()
{
    // The lookup uses the effective user. The name is copied into the returned string at once,
    // because getpwuid returns storage that a later call may overwrite.
    const passwd* entry = ::getpwuid(::geteuid());
    // For a user named tester this gives "user:tester:"; the trailing colon belongs to the format,
    // since the third field is left blank. A user id without a passwd entry gives an empty string.
    return entry ? "user:" + std::string(entry->pw_name) + ":" : "";
}

class DialerAgainstMock : public test::MockNetworkManagerTest
{
protected:
    // Every profile the dialer added has been deleted since.
    void ExpectNoProfileLeft()
    {
        // Adds and deletes are matched by object path over the whole log so far, so a call also
        // covers earlier dials of the same test. With no add logged it passes, which suits dials
        // that fail before a profile exists.
        for (const json& add : mock_->Events("add")) {
            bool deleted = false;
            for (const json& del : mock_->Events("delete")) deleted |= del["path"] == add["path"];
            // A non-fatal expectation, so one run reports each profile left behind and not just
            // the first.
            EXPECT_TRUE(deleted) << "profile left: " << add.dump();
        }
    }
};

// These two tests are plain TESTs because they only build values and map codes, with no bus or
// mock involved.
TEST(TunnelEntry, ModesDifferOnlyInTheRemoteDefaultGateway)
{
    const platform::RasEntry full = MakeTunnelEntry("vpn.example", kTunnelFull);
    const platform::RasEntry split = MakeTunnelEntry("vpn.example", kTunnelSplit);
    EXPECT_EQ(full.options, 0x3D001510u);
    EXPECT_EQ(split.options, 0x3D001500u);
    // 0x3D001510 ^ 0x3D001500 = 0x10, so the modes differ in exactly one option bit, and that bit
    // is set for the full tunnel.
    EXPECT_EQ(full.options ^ split.options, platform::kRasEoRemoteDefaultGateway);
    // Giving a copy of the split entry the full entry's options and comparing whole entries shows
    // that no other compared field depends on the mode.
    platform::RasEntry same = split;
    same.options = full.options;
    EXPECT_EQ(same, full);
    EXPECT_EQ(full.localPhoneNumber, "vpn.example");
}

TEST(TunnelEntry, ErrorCodesChooseTheirMessages)
{
    EXPECT_EQ(DialErrorMessage(756), common::kDialInProgressText);
    EXPECT_EQ(DialErrorMessage(691), common::kAuthenticationFailedText);
    // 638, 711 and 800 look like dial errors, while 1 and -1 are not; all of them must fall
    // through to the general text instead of needing their own case.
    for (int other : {638, 711, 800, 1, -1})
        EXPECT_EQ(DialErrorMessage(other), common::kDialFailedText);
}

TEST_F(DialerAgainstMock, EntryIsAnInMemoryL2tpProfileForEachMode)
{
    for (int mode : {kTunnelSplit, kTunnelFull}) {
        SCOPED_TRACE(mode);
        CRasTunrel dialer;
        ASSERT_TRUE(dialer.CreateEntry("10.9.8.7", mode, {{"61.152.0.0", 16}}));
        // The log grows across both loop passes, so the last add is the one that belongs to this
        // mode.
        const json add = mock_->Events("add").back();
        EXPECT_EQ(add["flags"], 0x2 | 0x20);  // in memory, no autoconnect
        const json& s = add["settings"];
        EXPECT_EQ(s["connection"]["id"], kRasEntryName);
        EXPECT_EQ(s["connection"]["type"], "vpn");
        EXPECT_EQ(s["connection"]["autoconnect"], false);
        EXPECT_EQ(s["connection"]["permissions"], json::array({OwnPermission()}));
        EXPECT_EQ(s["vpn"]["service-type"], "org.freedesktop.NetworkManager.l2tp");
        EXPECT_EQ(s["vpn"]["data"]["gateway"], "10.9.8.7");
        // VPN data is a string-to-string map in NetworkManager, hence "0" and not 0. Zero means
        // that NetworkManager keeps the secret itself and need not ask an agent for it.
        EXPECT_EQ(s["vpn"]["data"]["password-flags"], "0");
        EXPECT_EQ(s["vpn"]["data"]["require-mppe"], "yes");
        EXPECT_EQ(s["vpn"]["data"]["require-mppe-128"], "yes");
        EXPECT_EQ(s["vpn"]["data"]["refuse-pap"], "yes");
        EXPECT_EQ(s["vpn"]["data"]["refuse-eap"], "yes");
        // Absent keys are tested with contains, because operator[] on a const json requires the
        // key to exist. Leaving out these three refusals keeps the CHAP family available, and MPPE
        // takes its keys from MS-CHAP.
        EXPECT_FALSE(s["vpn"]["data"].contains("refuse-chap"));
        EXPECT_FALSE(s["vpn"]["data"].contains("refuse-mschap"));
        EXPECT_FALSE(s["vpn"]["data"].contains("refuse-mschapv2"));
        // An echo every 5 seconds with 4 unanswered ones tolerated means that pppd gives up a dead
        // link after roughly 20 seconds.
        EXPECT_EQ(s["vpn"]["data"]["lcp-echo-interval"], "5");
        EXPECT_EQ(s["vpn"]["data"]["lcp-echo-failure"], "4");
        // Writing the entry involves no password; the secret enters the profile only when Connect
        // updates it.
        EXPECT_FALSE(s["vpn"].contains("secrets"));
        // Split mode gives true, so the VPN never takes the default route; full mode gives false.
        // The extra route is expected in both modes.
        EXPECT_EQ(s["ipv4"]["never-default"], mode == kTunnelSplit);
        EXPECT_EQ(s["ipv4"]["route-data"], json::parse(R"([{"dest":"61.152.0.0","prefix":16}])"));
        // The profiles go by their name, whichever phone book wrote them.
        platform::RasPhoneBook phoneBook;
        EXPECT_TRUE(platform::RasDeleteEntry(phoneBook, kRasEntryName).has_value());
    }
    ExpectNoProfileLeft();
}

TEST_F(DialerAgainstMock, EntryOfTheSameNameReplacesALeftOver)
{
    CRasTunrel dialer;
    ASSERT_TRUE(dialer.CreateEntry("10.0.0.1", kTunnelFull));
    ASSERT_TRUE(dialer.CreateEntry("10.0.0.2", kTunnelFull));
    ASSERT_EQ(mock_->Events("add").size(), 2u);
    ASSERT_EQ(mock_->Events("delete").size(), 1u);
    // Comparing paths shows that the older profile was the one deleted, not the one just added.
    EXPECT_EQ(mock_->Events("delete")[0]["path"], mock_->Events("add")[0]["path"]);
    platform::RasPhoneBook phoneBook;
    // Two adds and one delete leave the second profile standing, so the test removes it before
    // checking for leftovers.
    platform::RasDeleteEntry(phoneBook, kRasEntryName);
    ExpectNoProfileLeft();
}

TEST_F(DialerAgainstMock, ConnectedDialLeavesTheConnectionUpWithoutAnEntry)
{
    CRasTunrel dialer;
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelSplit))
        << dialer.LastErrorText();
    EXPECT_TRUE(dialer.IsConnected());

    // The dial puts the user and the secret into the profile, activates it and marks it to go
    // with the connection; the entry's deletion leaves it to NetworkManager.
    const auto updates = mock_->Events("update2");
    // Fatal on purpose, since both elements are indexed below.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]["flags"], 0x2);
    EXPECT_EQ(updates[0]["settings"]["vpn"]["data"]["user"], "gamer");
    // The profile that is activated is still the calling user's.
    EXPECT_EQ(updates[0]["settings"]["connection"]["permissions"], json::array({OwnPermission()}));
    // The mock logs a digest in place of the password, so the test can confirm the value sent
    // without the log holding it.
    EXPECT_EQ(updates[0]["settings"]["vpn"]["secrets"]["password"],
              "sha256:" + test::Sha256Hex(kPassword));
    // 0x2 | 0x10 is in-memory plus volatile. The settings sent along are empty, which tells
    // Update2 to keep the profile's content, including the user and secret written by the first
    // update.
    EXPECT_EQ(updates[1]["flags"], 0x2 | 0x10);
    EXPECT_TRUE(updates[1]["settings"].empty());
    // A delete here would take the profile away from under the running connection.
    EXPECT_TRUE(mock_->Events("delete").empty());

    // The lookup has two levels: the outer result says whether NetworkManager could be asked, and
    // an empty handle inside it says that no such connection exists.
    const auto found = platform::RasFindConnection(kRasEntryName);
    ASSERT_TRUE(found.has_value()) << found.error().detail;
    const platform::RasConnectionInfo& info = *found;
    EXPECT_FALSE(info.handle.empty());
    EXPECT_EQ(info.vpnState, platform::kVpnActivated);
    EXPECT_EQ(info.gateway, kUpGateway);
    EXPECT_EQ(info.localAddress, "172.20.1.5");
    EXPECT_EQ(info.tunnelPeer, "127.20.1.1");  // the address's peer: no gateway is named

    EXPECT_TRUE(dialer.HangUp());
    EXPECT_FALSE(dialer.IsConnected());
    ASSERT_EQ(mock_->Events("deactivate").size(), 1u);
    // The handle was read before the hang-up and is the path of the active connection, so this
    // ties the deactivation to the connection that was dialled.
    EXPECT_EQ(mock_->Events("deactivate")[0]["path"], info.handle);
    ExpectNoProfileLeft();  // the volatile profile went with the connection
    // Searched after the hang-up, so the log covers the whole life of the connection.
    EXPECT_EQ(mock_->logText().find(kPassword), std::string::npos);
}

// Every failed dial keeps the dialer's own text as the first line of its box and names the
// cause that NetworkManager reported in a second one.
TEST_F(DialerAgainstMock, FailedDialsShowTheirMessageAndCauseAndLeaveNothing)
{
    using platform::DialCause;
    // One row per scripted server. Five rows share code 800 and the same first line, so only the
    // cause and the second line tell them apart.
    struct Case
    {
        const char* gateway;
        int code;
        std::string_view message;
        DialCause cause;
        const char* line;
    };
    const Case cases[] = {
        {"127.0.0.12", 691, common::kAuthenticationFailedText, DialCause::LoginRefused,
         "原因：服务器拒绝了用户名或密码。"},
        {"127.0.0.13", 756, common::kDialInProgressText, DialCause::Other,
         "原因：NetworkManager 没有说明原因。"},
        {"127.0.0.14", 800, common::kDialFailedText, DialCause::Other,
         "原因：连接在验证或协商时被结束，L2TP 插件没有说明原因（用户名或密码错误时也是如此）。"},
        {"127.0.0.41", 800, common::kDialFailedText, DialCause::PluginMissing,
         "原因：没有安装 NetworkManager 的 L2TP 插件（network-manager-l2tp）。"},
        {"127.0.0.42", 800, common::kDialFailedText, DialCause::NotAllowed,
         "原因：当前用户没有添加或启用 VPN 连接的权限。"},
        {"127.0.0.43", 800, common::kDialFailedText, DialCause::NoAnswer,
         "原因：服务器没有及时响应，请稍后再试或选择其他线路。"},
        {"127.0.0.44", 800, common::kDialFailedText, DialCause::DroppedDuringSetup,
         "原因：连接在建立过程中断开。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gateway);
        // A new dialer for each row keeps the code and cause of an earlier failure from satisfying
        // a later check.
        CRasTunrel dialer;
        const common::Status dialled = dialer.Connect(c.gateway, "gamer", kPassword, kTunnelFull);
        ASSERT_FALSE(dialled);
        EXPECT_FALSE(dialer.IsConnected());
        EXPECT_EQ(dialer.LastErrorCode(), c.code);
        EXPECT_EQ(dialer.LastCause(), c.cause);
        EXPECT_EQ(dialled.failure().text, std::string(c.message) + "\n" + c.line);
        EXPECT_EQ(dialled.failure().icon, common::MessageIcon::Error);
        ExpectNoProfileLeft();
    }
    const auto found = platform::RasFindConnection(kRasEntryName);
    ASSERT_TRUE(found.has_value()) << found.error().detail;
    const platform::RasConnectionInfo& info = *found;
    // Looking up a connection that is not there succeeds with an empty handle; it is not an error.
    EXPECT_TRUE(info.handle.empty());
}

TEST_F(DialerAgainstMock, DialThatOutlastsItsTimeIsAFailureAndIsHungUp)
{
    CRasTunrel dialer;
    // Must be set before Connect; 300 ms keeps the wait for the unfinished dial short.
    dialer.SetDialTimeout(std::chrono::milliseconds(300));
    const common::Status dialled = dialer.Connect("127.0.0.16", "gamer", kPassword, kTunnelFull);
    ASSERT_FALSE(dialled);
    EXPECT_EQ(dialer.LastErrorCode(), platform::kRasErrorTimeout);
    EXPECT_EQ(dialer.LastCause(), platform::DialCause::NoAnswer);
    EXPECT_EQ(dialled.failure().text, std::string(common::kDialFailedText) +
                                          "\n原因：服务器没有及时响应，请稍后再试或选择其他线路。");
    // Giving up is not enough: the pending activation has to be deactivated too, or it could still
    // come up after the failure was reported.
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    ExpectNoProfileLeft();
}

TEST_F(DialerAgainstMock, HangUpWithoutConnectionCallsNothing)
{
    CRasTunrel dialer;
    EXPECT_FALSE(dialer.HangUp());
    // The log is read without a filter, so an attempted add, delete or deactivation would also
    // fail the test.
    EXPECT_TRUE(mock_->Events().empty());
}

TEST_F(DialerAgainstMock, DestructorHangsUpAndReleaseKeepsTheConnection)
{
    {
        CRasTunrel dialer;
        ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
    }
    // The first dialer has left its scope, so this single deactivation came from its destructor.
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    {
        CRasTunrel dialer;
        ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
        // Release hands the handle to the caller and makes the dialer forget the connection, so
        // its destructor has nothing to hang up.
        EXPECT_FALSE(dialer.Release().empty());
        EXPECT_FALSE(dialer.IsConnected());
    }
    // Still one after the second dialer is gone: only the first dialer's connection was ended.
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    const auto found = platform::RasFindConnection(kRasEntryName);
    ASSERT_TRUE(found.has_value()) << found.error().detail;
    const platform::RasConnectionInfo& info = *found;
    EXPECT_EQ(info.vpnState, platform::kVpnActivated);
    // No dialer owns the released connection any more, so the test ends it by its handle.
    platform::RasHangUp(info.handle);
}

TEST_F(DialerAgainstMock, ConnectWhileUpHangsTheOldConnectionUpFirst)
{
    CRasTunrel dialer;
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
    ASSERT_TRUE(dialer.Connect("127.0.0.17", "gamer", kPassword, kTunnelFull));
    const auto events = mock_->Events();
    std::vector<std::string> order;
    for (const json& e : events)
        if (e["event"] == "activate" || e["event"] == "deactivate") order.push_back(e["event"]);
    // The dialer is still alive when the log is read, so the deactivation by its destructor is not
    // in this list.
    EXPECT_EQ(order, (std::vector<std::string>{"activate", "deactivate", "activate"}));
}

// The real daemon takes seconds to end a hung-up connection: its active connection goes down
// first, its pppd lives on after that, and when that pppd ends the L2TP plugin ends the daemon
// of whatever connection it serves then. A dial after a hang-up, by the same dialer or by
// another one (a new command), starts only once nothing of the old connection is left.
TEST_F(DialerAgainstMock, DialAfterAHangUpWaitsUntilTheOldConnectionHasEnded)
{
    // Arranged before the first dial, so that it applies to each hang-up that follows.
    ASSERT_EQ(mock_->LingerAfterHangUp(300, 1200), "");
    CRasTunrel dialer;
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
    // Covers the implicit case: the same dialer hangs up its old connection inside Connect and has
    // to wait there before activating again.
    ASSERT_TRUE(dialer.Connect("127.0.0.17", "gamer", kPassword, kTunnelFull));
    ASSERT_TRUE(dialer.HangUp());
    CRasTunrel next;
    // Covers the explicit case with a second dialer, which has no memory of the first one's
    // hang-up and must find out from the system what is still ending.
    ASSERT_TRUE(next.Connect(kUpGateway, "gamer", kPassword, kTunnelSplit));

    const auto activations = mock_->Events("activate");
    ASSERT_EQ(activations.size(), 3u);
    // Each activation event records what was still ending when it arrived; an empty array means
    // that the dial waited long enough.
    for (const json& activation : activations)
        EXPECT_EQ(activation["ending"], json::array()) << activation.dump();
    EXPECT_EQ(mock_->Events("pppd-start").size(), 2u);
    next.HangUp();
}

// The line monitor probes the tunnel's far end: the gateway NetworkManager names for the VPN's
// IPv4 set-up, else the peer of its address; never the server, which lies outside the tunnel.
// A ppp link's gateway is "0.0.0.0", which is no gateway: probing it would reach this machine.
TEST_F(DialerAgainstMock, TunnelsFarEndIsItsGatewayElseItsPeer)
{
    const struct
    {
        const char* server;
        const char* farEnd;
    } cases[] = {{kUpGateway, "127.20.1.1"}, {"127.0.0.18", "127.20.1.254"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Declared inside the loop so that its destructor hangs up before the next row; the lookup
        // goes by entry name, which both rows share.
        CRasTunrel dialer;
        ASSERT_TRUE(dialer.Connect(c.server, "gamer", kPassword, kTunnelFull));
        const auto found = platform::RasFindConnection(kRasEntryName);
        ASSERT_TRUE(found.has_value()) << found.error().detail;
        const platform::RasConnectionInfo& info = *found;
        EXPECT_EQ(info.gateway, c.server);
        EXPECT_EQ(info.tunnelPeer, c.farEnd);
        EXPECT_EQ(session::ConnectionGateway(), c.farEnd);
        // Given both the far end and the server, the monitor has to choose the far end.
        EXPECT_EQ(session::MonitorTarget(session::ConnectionGateway(), c.server), c.farEnd);
    }
}

// The reconnect logic is tested with dials that the mock is told to fail a number of times.
TEST_F(DialerAgainstMock, ActivationsTheMockIsToldToSpoilFailThatOftenThenDialsSucceed)
{
    using platform::DialCause;
    struct Case
    {
        const char* what;
        // Deferred as a function so that each script is armed just before its own dials; calling
        // the mock while the table is built would arm both at once.
        std::function<std::string()> arrange;
        int code;
        DialCause cause;
        int reason;
    };
    const Case cases[] = {
        {"fail", [&] { return mock_->FailNextActivations(2, platform::kVpnReasonConnectTimeout); },
         platform::kRasErrorVpnFailed, DialCause::NoAnswer, platform::kVpnReasonConnectTimeout},
        {"refuse",
         [&] {
             // Here the activation call itself is refused, so no VPN ever starts and there is no
             // VPN reason to report: -1 is expected.
             return mock_->RefuseNextActivations(2,
                                                 "org.freedesktop.NetworkManager.PermissionDenied");
         },
         platform::kRasErrorVpnFailed, DialCause::NotAllowed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.arrange(), "");
        CRasTunrel dialer;
        // The mock spoils exactly two activations, so each Connect must activate once; a hidden
        // retry would use up the count and let the second attempt succeed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ASSERT_FALSE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
            EXPECT_EQ(dialer.LastErrorCode(), c.code);
            EXPECT_EQ(dialer.LastCause(), c.cause);
            EXPECT_EQ(dialer.LastReason(), c.reason);
        }
        // The same dialer is used again, which shows that earlier failures leave nothing behind
        // that blocks a later dial.
        ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull))
            << dialer.LastErrorText();
        EXPECT_TRUE(dialer.HangUp());
    }
    ExpectNoProfileLeft();
}

// Provides a private system bus on which no NetworkManager is running, so the dialer meets a
// missing service and not a missing bus.
class DialerWithoutNetworkManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running when the private bus could not
        // be set up.
        if (!bus_.problem().empty()) GTEST_SKIP() << bus_.problem();
    }
    test::PrivateSystemBus bus_;
};

TEST_F(DialerWithoutNetworkManager, WritingTheEntryFailsWithItsMessage)
{
    CRasTunrel dialer;
    const common::Status dialled = dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelSplit);
    ASSERT_FALSE(dialled);
    // Connect writes the entry before it dials, so the first line is the entry-creation message
    // and not the general dial failure; the cause follows on the second line as usual.
    EXPECT_EQ(dialled.failure().text,
              std::string(common::kCreateEntryFailedMessage.text) +
                  "\n原因：NetworkManager 没有运行，请启动网络管理服务后再试。");
    EXPECT_EQ(dialer.LastCause(), platform::DialCause::NetworkManagerMissing);
    EXPECT_EQ(dialled.code(), common::FailureCode::CreateEntryFailed);
    EXPECT_EQ(dialer.LastErrorCode(), platform::kRasErrorServiceUnavailable);
    EXPECT_NE(dialer.LastErrorText().find("NetworkManager"), std::string::npos);
    EXPECT_FALSE(dialer.IsConnected());
}

}  // namespace
}  // namespace ombrix::net
