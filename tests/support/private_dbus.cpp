/*
 * Runs a dbus-daemon on a socket in the object's own temporary folder, with a configuration built
 * as text for the bus type. The constructor writes that text, starts the daemon, reads its address
 * and only then sets the environment variable. Any step that fails leaves the reason in problem_
 * and the variable untouched, so callers check problem() first.
 */
#include "support/private_dbus.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace ombrix::test {
namespace {

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kSystemConfig = "/usr/share/dbus-1/system.conf";

// The <policy> elements of the machine's system bus configuration, as they are written there;
// empty when it has none.
std::string MachinePolicies()
{
    // Everything from the first opening tag to the last closing one is taken as a single block,
    // including whatever stands between two policies.
    const std::string config = ReadFileBytes(kSystemConfig);
    const std::size_t first = config.find("<policy");
    const std::size_t last = config.rfind("</policy>");
    if (first == std::string::npos || last == std::string::npos || last < first) return {};
    // rfind gives the start of the closing tag, so its 9 characters are added: with first 100 and
    // last 400, 309 characters are copied.
    return config.substr(first, last + std::string("</policy>").size() - first) + "\n";
}

// The system bus's own rules, with its folders of the services' rules, and nothing of its
// running (user, pid file, service activation, syslog).
std::string MachineBusConfig(const std::string& socket, const std::string& policies)
{
    // The daemon lets a later matching rule win, so the policies come before the included folders,
    // where a service's file can allow what the general rules deny.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>system</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n" +
           policies +
           "  <includedir>/usr/share/dbus-1/system.d</includedir>\n"
           "  <includedir>/etc/dbus-1/system.d</includedir>\n"
           "</busconfig>\n";
}

// Allows everything: the bus serves this test only. A system bus lets other users in too.
std::string BusConfig(BusType type, const std::string& socket)
{
    const bool system = type == BusType::System;
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>" +
           std::string(system ? "system" : "session") +
           "</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n" +
           std::string(system ? "    <allow user=\"*\"/>\n" : "") +
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus(BusType type)
{
    if (::access(kDbusDaemon, X_OK) != 0) {
        problem_ = "needs dbus-daemon (package dbus)";
        return;
    }
    std::string text;
    if (type == BusType::SystemWithMachinePolicy) {
        const std::string policies = MachinePolicies();
        if (policies.empty()) {
            problem_ = std::string("needs the system bus's policies in ") + kSystemConfig;
            return;
        }
        text = MachineBusConfig(dir_.File("bus.socket"), policies);
        // Other users reach the socket; the folder stays unlistable.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
    } else {
        text = BusConfig(type, dir_.File("bus.socket"));
    }
    const std::string config = dir_.Write("bus.conf", text).string();
    // --nofork keeps the daemon the very process started here, so that it can be stopped later.
    // --print-address=1 makes it write its address to standard output once it listens, so the line
    // read next also shows that clients can connect.
    daemon_ = std::make_unique<BackgroundProgram>(
        kDbusDaemon,
        std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address=1"});
    address_ = daemon_->started() ? daemon_->ReadLine() : "";
    if (address_.empty()) {
        problem_ = "dbus-daemon did not start";
        return;
    }
    // Both system types share the system variable; only Session sets the other one.
    env_ = std::make_unique<ScopedEnv>(
        type == BusType::Session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS",
        address_);
}

PrivateBus::~PrivateBus()
{
    // The variable goes back before the daemon stops, so it does not name a dead bus. dir_ is
    // destroyed after this body, so the socket's folder outlasts the daemon. After a failed start
    // either pointer may be null, and reset() then does nothing.
    env_.reset();
    daemon_.reset();
}

}  // namespace ombrix::test
