#pragma once
// Watching what may end the client's connection without the user asking: NetworkManager's
// state signals of the connection the dialer made and changes of its primary connection, and
// logind's announcement that the machine goes to sleep or has woken up. While a watch runs it
// holds a logind "delay" inhibitor lock, so that the connection can be hung up cleanly before
// the machine sleeps. Events arrive on the watch's own thread, as values; this layer decides
// nothing about reconnecting. A signal counts only when it comes from the current owner of
// NetworkManager's, logind's or the bus driver's name: any other local user can send one to
// the watch. Only connection_watch_sdbus.cpp talks to the bus for it.

#include "core/platform/ras.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ombrix::platform {

enum class WatchEventKind
{
    VpnDown,         // the watched VPN went to failed or disconnected
    PrimaryChanged,  // NetworkManager's primary connection changed while the VPN was up
    Sleeping,        // logind: the machine is about to sleep (PrepareForSleep true)
    Resumed,         // logind: the machine woke up (PrepareForSleep false)
};

struct WatchEvent
{
    WatchEventKind kind = WatchEventKind::VpnDown;
    std::chrono::system_clock::time_point time;
    int reason = -1;         // NetworkManager's reason number of a VpnDown; -1 otherwise
    bool requested = false;  // a VpnDown the owner announced with ExpectHangUp
};

class ConnectionWatch
{
public:
    using OnEvent = std::function<void(const WatchEvent&)>;

    virtual ~ConnectionWatch() = default;  // stops the thread and lets go of the lock

    // The owner is about to hang up itself: the next VpnDown is reported as requested.
    virtual void ExpectHangUp() = 0;
    // Watch another connection (the one a reconnect made); the old one is forgotten.
    virtual void Follow(const RasConnection& handle) = 0;
    // The hang-up before sleep is done: the delay lock is let go so the machine may sleep. A
    // new lock is taken when the machine has woken up.
    virtual void ReadyForSleep() = 0;
};

// Starts watching the active connection `handle` on the system bus. `onEvent` is called on
// the watch's own thread, one event at a time. The error says why when the bus cannot be
// reached; a missing logind only leaves sleep unwatched.
RasResult<std::unique_ptr<ConnectionWatch>> WatchConnection(const RasConnection& handle,
                                                            ConnectionWatch::OnEvent onEvent);

}  // namespace ombrix::platform
