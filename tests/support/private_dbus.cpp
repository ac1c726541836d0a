/*
 * Brings up a dbus-daemon in the object's temporary folder: the configuration is written first,
 * the daemon is started with it, and the address it prints goes into the environment variable of
 * the bus type. Each step needs the one before, so a failure fills problem_ and returns with the
 * environment untouched.
 */
#include "support/private_dbus.h"

#include <unistd.h>

#include <vector>

namespace ombrix::test {
namespace {

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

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
    const std::string config =
        dir_.Write("bus.conf", BusConfig(type, dir_.File("bus.socket"))).string();
    // With --nofork the daemon stays the direct child that BackgroundProgram can signal and wait
    // for. --print-address=1 writes the address to standard output, where ReadLine waits for it.
    daemon_ = std::make_unique<BackgroundProgram>(
        kDbusDaemon,
        std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address=1"});
    address_ = daemon_->started() ? daemon_->ReadLine() : "";
    if (address_.empty()) {
        problem_ = "dbus-daemon did not start";
        return;
    }
    env_ = std::make_unique<ScopedEnv>(
        type == BusType::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateBus::~PrivateBus()
{
    // The variable goes back first, so it no longer names this bus while the daemon stops. dir_ is
    // destroyed after this body, so the socket's folder outlasts the daemon.
    env_.reset();
    daemon_.reset();
}

}  // namespace ombrix::test
