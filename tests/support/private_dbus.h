#pragma once
// A dbus-daemon of the test's own, of the system or the session type, that starts no service
// by itself; while the object lives, the type's address variable points at it. problem() says
// why it could not start; the destructor restores the variable and stops the daemon.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

namespace ombrix::test {

enum class BusType
{
    System,   // DBUS_SYSTEM_BUS_ADDRESS; every user may connect
    Session,  // DBUS_SESSION_BUS_ADDRESS; only the test's own user, as on a desktop
    // DBUS_SYSTEM_BUS_ADDRESS with the policies of the machine's own system bus (system.conf and
    // the system.d folders): only root owns the services' names, every user may connect.
    SystemWithMachinePolicy,
};

class PrivateBus
{
public:
    explicit PrivateBus(BusType type);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    std::unique_ptr<BackgroundProgram> daemon_;
    std::unique_ptr<ScopedEnv> env_;
    std::string address_;
    std::string problem_;
};

// The system bus of the dialer's NetworkManager peers.
class PrivateSystemBus : public PrivateBus
{
public:
    PrivateSystemBus() : PrivateBus(BusType::System) {}
};

// A system bus whose rules are those of the machine's: for tests of what another local user
// can do on it.
class PolicedSystemBus : public PrivateBus
{
public:
    PolicedSystemBus() : PrivateBus(BusType::SystemWithMachinePolicy) {}
};

// The session bus of a desktop keyring.
class PrivateSessionBus : public PrivateBus
{
public:
    PrivateSessionBus() : PrivateBus(BusType::Session) {}
};

}  // namespace ombrix::test
