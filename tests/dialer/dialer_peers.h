#pragma once
// The NetworkManager peers of the dialer tests, each on a system bus of the test's own
// (PrivateSystemBus of support/private_dbus.h, which the dialer and every child use):
//   MockNetworkManager   python-dbusmock's NetworkManager template, scripted (nm_mock.py),
//                        alone or with its bus (MockNetworkManagerOnBus);
//   MockLogind           python-dbusmock's logind template with real inhibitor locks
//                        (logind_mock.py), beside the NetworkManager mock;
//   RealNetworkManager   NetworkManager with the L2TP plugin in a network namespace and mount
//                        namespace of its own, with a wired base connection and default route.
// Each reports in problem() why it could not start (a missing package); the destructors stop
// what was started, by process id, and delete the namespace, also after a failure.

#include "support/child_process.h"
#include "support/private_dbus.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ombrix::test {

// A python-dbusmock peer started as `script LOGFILE`: it says "ready" once its name is owned
// and logs every call as a JSON line with a CLOCK_MONOTONIC "at", so that the logs of two peers
// can be put in one order.
class ScriptedPeer
{
public:
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    const std::string& problem() const { return problem_; }
    bool missing() const { return missing_; }  // python3-dbusmock is not installed
    // What the peer saw, oldest first (the script's header tells its kinds).
    std::vector<nlohmann::json> Events() const;
    std::vector<nlohmann::json> Events(const std::string& kind) const;
    std::string logText() const { return ReadFileBytes(logPath_); }

protected:
    // On the bus that DBUS_SYSTEM_BUS_ADDRESS names; `what` names the peer in problem().
    ScriptedPeer(const char* script, const char* logName, const char* what);
    ~ScriptedPeer();

private:
    TempDir dir_;
    std::string logPath_;
    std::unique_ptr<BackgroundProgram> peer_;
    std::string problem_;
    bool missing_ = false;
};

// NetworkManager (nm_mock.py). It stands in for NetworkManager's L2TP plugin too: while it
// lives, OMBRIX_VPN_PLUGIN_DIRS names a folder of its own with the plugin's .name file and a
// program announcing a version that negotiates MPPE (1.20.12), or the one WritePlugin gives.
class MockNetworkManager : public ScriptedPeer
{
public:
    MockNetworkManager();

    void WritePlugin(const std::string& version) const;

    // The mock's control calls (nm_mock.py tells what each does). Each returns the bus's error
    // text, empty on success.
    std::string DropVpn(const std::string& active, int reason) const;  // "/": every VPN
    std::string FailNextActivations(int count, int reason) const;
    std::string RefuseNextActivations(int count, const std::string& errorName) const;
    std::string SetPrimaryConnection(const std::string& path) const;
    std::string LingerAfterHangUp(int activeMilliseconds, int pppdMilliseconds) const;

private:
    TempDir plugin_;
    ScopedEnv pluginEnv_;
};

// A private system bus with the scripted NetworkManager on it, as most tests start them:
//   peers_ = std::make_unique<MockNetworkManagerOnBus>();
//   if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
//   ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
class MockNetworkManagerOnBus
{
public:
    MockNetworkManagerOnBus();

    // Why the test cannot run here (no dbus-daemon, no python3-dbusmock); empty when it can.
    const std::string& skipReason() const { return skip_; }
    // What went wrong with the NetworkManager mock where it should have started.
    std::string problem() const { return nm_ ? nm_->problem() : std::string(); }
    PrivateSystemBus& bus() { return *bus_; }
    MockNetworkManager& nm() { return *nm_; }

private:
    std::unique_ptr<PrivateSystemBus> bus_;  // declared first: it outlives the mock
    std::unique_ptr<MockNetworkManager> nm_;
    std::string skip_;
};

// logind (logind_mock.py): "inhibit", "inhibitor released", "prepare-for-sleep".
class MockLogind : public ScriptedPeer
{
public:
    MockLogind();

    // Emits PrepareForSleep(start); the bus's error text, empty on success.
    std::string EmitPrepareForSleep(bool start) const;
    // Waits, at most `limit` (the mock keeps the time), until the lock numbered `lock` (1 for
    // the first Inhibit) has been let go; true when it has.
    bool WaitForRelease(int lock, std::chrono::milliseconds limit) const;
    // The locks handed out and not let go yet; -1 when the mock cannot be asked.
    int HeldInhibitors() const;
};

class RealNetworkManager
{
public:
    RealNetworkManager();  // on the bus that DBUS_SYSTEM_BUS_ADDRESS names
    ~RealNetworkManager();
    RealNetworkManager(const RealNetworkManager&) = delete;
    RealNetworkManager& operator=(const RealNetworkManager&) = delete;

    const std::string& problem() const { return problem_; }
    // The address of the far end of the base connection: a gateway inside the namespace.
    static constexpr const char* kPeerAddress = "198.51.100.2";
    // Where NetworkManager would keep profiles on disk.
    std::string keyfileFolder() const { return dir_.File("keyfile"); }
    std::string logText() const { return ReadFileBytes(dir_.File("nm.log")); }
    // NetworkManager's own /run (a tmpfs in its mount namespace), seen from outside.
    std::string runFolder() const;
    // The profiles as NetworkManager reports them (nm_profiles.py); secrets only as hashes.
    nlohmann::json Profiles() const;

private:
    bool Ip(const std::vector<std::string>& args);
    bool WaitFor(const std::vector<std::string>& nmcliArgs, const std::string& wanted);

    TempDir dir_;
    std::string namespace_;
    bool namespaceMade_ = false;
    std::unique_ptr<BackgroundProgram> daemon_;
    std::string problem_;
};

// Runs a program by path and returns its output; the exit code in `code`.
std::string Output(const std::vector<std::string>& argv, int* code = nullptr);

// SHA-256 of a text as lowercase hex, as nm_mock.py logs secrets.
std::string Sha256Hex(const std::string& text);

}  // namespace ombrix::test
