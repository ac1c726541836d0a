#pragma once
// The NetworkManager peers of the dialer tests, each on a system bus of the test's own
// (PrivateSystemBus of support/private_dbus.h, which the dialer and every child use):
//   MockNetworkManager   python-dbusmock's NetworkManager template, scripted (nm_mock.py);
//   RealNetworkManager   NetworkManager with the L2TP plugin in a network namespace and mount
//                        namespace of its own, with a wired base connection and default route.
// Each reports in problem() why it could not start (a missing package); the destructors stop
// what was started, by process id, and delete the namespace, also after a failure.

#include "support/child_process.h"
#include "support/private_dbus.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ombrix::test {

class MockNetworkManager
{
public:
    MockNetworkManager();  // on the bus that DBUS_SYSTEM_BUS_ADDRESS names
    ~MockNetworkManager();
    MockNetworkManager(const MockNetworkManager&) = delete;
    MockNetworkManager& operator=(const MockNetworkManager&) = delete;

    const std::string& problem() const { return problem_; }
    bool missing() const { return missing_; }  // python3-dbusmock is not installed
    // The calls the mock received, oldest first (see nm_mock.py).
    std::vector<nlohmann::json> Events() const;
    std::vector<nlohmann::json> Events(const std::string& kind) const;
    std::string logText() const { return ReadFileBytes(logPath_); }

private:
    TempDir dir_;
    std::string logPath_;
    std::unique_ptr<BackgroundProgram> mock_;
    std::string problem_;
    bool missing_ = false;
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
