// The connection watch on a system bus with the machine's own policies, run as a user of its
// own, while a third user sends it NetworkManager's, logind's and the bus driver's signals,
// addressed to the watch's connection: none of them does anything, the trace says why, and the
// same signal from the name's real owner (the scripted peers, run as root as the services are)
// is still taken.

#include "dialer_peers.h"

#include "core/net/dialer.h"
#include "support/other_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace ombrix::net {
namespace {

constexpr const char* kUpGateway = "127.0.0.11";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kPython = "/usr/bin/python3";
// The watch's user and the intruder: accounts of every Debian system (base-passwd) that own
// nothing on the test's bus. The bus lets in only users the account database knows.
constexpr const char* kWatchUser = "nobody";
constexpr const char* kIntruder = "daemon";
// The rules of the services' names (packages network-manager and systemd).
constexpr const char* kServicePolicies[] = {
    "/usr/share/dbus-1/system.d/org.freedesktop.NetworkManager.conf",
    "/usr/share/dbus-1/system.d/org.freedesktop.login1.conf"};
// A bound for a failing test only: a line the watch should have written and did not.
constexpr int kMaxLines = 40;

struct Case
{
    const char* signal;  // a name of bus_signal.py
    const char* owner;   // the name whose owner alone may send it
    const char* event;   // the watch's line for the real signal
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.signal;
}

const Case kCases[] = {
    {"vpn-failed", "org.freedesktop.NetworkManager", "event VpnDown 3 0"},
    {"active-deactivated", "org.freedesktop.NetworkManager", "event VpnDown 3 0"},
    {"primary-changed", "org.freedesktop.NetworkManager", "event PrimaryChanged -1 0"},
    {"removed", "org.freedesktop.NetworkManager", "event VpnDown -1 0"},
    {"nm-left", "org.freedesktop.DBus", "event VpnDown -1 0"},
    {"sleep", "org.freedesktop.login1", "event Sleeping -1 0"},
    {"vpn-disconnected", "org.freedesktop.NetworkManager", "event VpnDown 2 0"},
};

// The user's number; 0 when there is no such account.
unsigned UserId(const char* name)
{
    const passwd* entry = ::getpwnam(name);
    return entry ? entry->pw_uid : 0;
}

// `command` as the user, with the user's group and no other.
std::vector<std::string> AsUser(const char* name, std::vector<std::string> command)
{
    const passwd* entry = ::getpwnam(name);
    const std::string uid = std::to_string(entry ? entry->pw_uid : 0);
    const std::string gid = std::to_string(entry ? entry->pw_gid : 0);
    std::vector<std::string> args = {"--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

class SignalsOfOthers : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv (util-linux)";
        if (UserId(kWatchUser) == 0 || UserId(kIntruder) == 0)
            GTEST_SKIP() << "needs the accounts " << kWatchUser << " and " << kIntruder;
        // Without them nobody, root included, may own the services' names.
        for (const char* policy : kServicePolicies)
            if (::access(policy, R_OK) != 0) GTEST_SKIP() << "needs " << policy;
        bus_ = std::make_unique<test::PolicedSystemBus>();
        if (!bus_->problem().empty()) GTEST_SKIP() << bus_->problem();
        nm_ = std::make_unique<test::MockNetworkManager>();
        if (nm_->missing()) GTEST_SKIP() << nm_->problem();
        ASSERT_TRUE(nm_->problem().empty()) << nm_->problem();
        logind_ = std::make_unique<test::MockLogind>();
        ASSERT_TRUE(logind_->problem().empty()) << logind_->problem();
        ASSERT_TRUE(dialer_.Connect(kUpGateway, "gamer", "secret", kTunnelFull))
            << dialer_.LastErrorText();
        watch_ = std::make_unique<test::BackgroundProgram>(
            kSetpriv, AsUser(kWatchUser, {"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1",
                                          OMBRIX_WATCH_AS_USER, dialer_.Connection()}));
        ASSERT_TRUE(watch_->started());
        ASSERT_EQ(NextLine([](const std::string& line) { return line == "watching"; }), "watching")
            << Seen();
    }

    void TearDown() override
    {
        // The watch stops cleanly: a sanitizer's finding in its process ends it otherwise.
        if (watch_) EXPECT_EQ(watch_->SignalAndWait(SIGTERM), 0) << Seen();
        watch_.reset();
        dialer_.Release();
        logind_.reset();
        nm_.reset();
        bus_.reset();
    }

    // The watch's next line that `wanted` accepts; an event line before it fails the test.
    template <class Wanted>
    std::string NextLine(Wanted wanted)
    {
        for (int i = 0; i < kMaxLines; ++i) {
            const std::string line = watch_->ReadLine();
            lines_.push_back(line);
            if (line.find("Sanitizer") != std::string::npos) ADD_FAILURE() << line;
            if (line.empty() || wanted(line)) return line;
            if (StartsWith(line, "event ")) {
                ADD_FAILURE() << "unexpected: " << line;
                return line;
            }
        }
        return {};
    }

    std::string Seen() const
    {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

    std::unique_ptr<test::PolicedSystemBus> bus_;
    std::unique_ptr<test::MockNetworkManager> nm_;
    std::unique_ptr<test::MockLogind> logind_;
    CRasTunrel dialer_;
    std::unique_ptr<test::BackgroundProgram> watch_;
    std::vector<std::string> lines_;
};

TEST_P(SignalsOfOthers, AreIgnoredAndTracedWhileTheOwnersAreStillHeard)
{
    const Case& c = GetParam();
    test::TempDir work;
    const test::ProgramResult sent = test::RunProgram(
        kSetpriv,
        AsUser(kIntruder, {kPython, OMBRIX_BUS_SIGNAL, "direct", std::to_string(UserId(kWatchUser)),
                           c.signal, dialer_.Connection()}),
        "", work.path().string());
    ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    ASSERT_TRUE(StartsWith(sent.out, "from :")) << sent.out;
    const std::string intruder = sent.out.substr(5, sent.out.find('\n') - 5);

    const std::string ignored = NextLine([&](const std::string& line) {
        return line.find("ignored") != std::string::npos &&
               line.find(intruder) != std::string::npos;
    });
    ASSERT_NE(ignored.find(intruder), std::string::npos) << Seen();
    EXPECT_NE(ignored.find(c.owner), std::string::npos) << ignored;

    // The real owner's signal: the scripted peer emits it, or, for the bus driver's, the
    // NetworkManager mock ends.
    if (std::string(c.owner) == "org.freedesktop.DBus") {
        dialer_.Release();
        nm_.reset();
    } else {
        const test::ProgramResult real =
            test::RunProgram(kPython, {OMBRIX_BUS_SIGNAL, "owner", c.signal, dialer_.Connection()},
                             "", work.path().string());
        ASSERT_EQ(real.exit_code, 0) << real.out << real.err;
    }
    EXPECT_EQ(NextLine([](const std::string& line) { return StartsWith(line, "event "); }), c.event)
        << Seen();
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalsOfOthers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.signal;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace ombrix::net
