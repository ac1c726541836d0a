#pragma once
// ConnectionKeeper decides what follows when the client's connection ends without the user
// asking: it dials the same line again after the reconnect plan's waits, hangs up before the
// machine sleeps and dials at once after it woke, and gives up when the plan has no try left.
// It has no thread and never sleeps: its owner calls it with the watch's events, the timer it
// asked for and the result of each dial, all from one thread, and it answers through its host.

#include "core/platform/connection_watch.h"

#include <chrono>
#include <functional>
#include <string>

namespace ombrix::session {

inline constexpr const char* kAutoReconnectKey = "AutoReconnect";

// setting.ini [Information] AutoReconnect: on unless it is 0.
bool AutoReconnectSetting();

enum class KeeperEventKind
{
    Dropped,       // the connection ended; `time`, `reason`, `requested`
    Reconnecting,  // try `attempt` of the same line starts now
    Reconnected,   // the line is up again
    GaveUp,        // no try is left (or reconnecting is off): `cause` of the last failure
};

struct KeeperEvent
{
    KeeperEventKind kind = KeeperEventKind::Dropped;
    std::chrono::system_clock::time_point time;
    int reason = -1;
    bool requested = false;
    int attempt = 0;    // Reconnecting: 1-based; GaveUp: the tries made
    std::string line;   // the line's name
    std::string cause;  // GaveUp: the last try's failure text; empty when none was made
};

// What the keeper asks of its owner. Each call returns at once except Redial, which may dial
// synchronously; its result comes back through ConnectionKeeper::DialFinished either way.
class KeeperHost
{
public:
    enum class HangUpKind
    {
        Live,  // the connection is up: the watch is told first (ExpectHangUp)
        Dead,  // the connection has already ended: only its remains go (routes, profile)
    };

    virtual ~KeeperHost() = default;
    // The whole connect step again with the first connect's line, tunnel mode and game.
    virtual void Redial(int attempt) = 0;
    // Hangs up and removes the routes and the profile that the connection brought.
    virtual void HangUp(HangUpKind kind) = 0;
    // The hang-up before sleep is done: the watch lets the machine sleep.
    virtual void ReadyForSleep() = 0;
    // One timer: TimerDue is to be called at `due` (a new call replaces the old timer).
    virtual void ScheduleTimer(std::chrono::steady_clock::time_point due) = 0;
    virtual void CancelTimer() = 0;
    virtual void Report(const KeeperEvent& event) = 0;
};

class ConnectionKeeper
{
public:
    enum class State
    {
        Idle,     // no connection to keep (before Start, after the user's disconnect, given up)
        Up,       // the connection is up and watched
        Waiting,  // dropped; the timer runs until the next try
        Dialing,  // a try is under way
        Asleep,   // hung up for the machine's sleep
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `autoReconnect` false: a drop is reported and followed by GaveUp with no try and no
    // cause (so is the wake after a sleep that hung up); the owner shows its disconnected state.
    ConnectionKeeper(KeeperHost& host, bool autoReconnect, Clock clock);

    // The first connect of `line` is up.
    void Start(std::string line);
    // Read again before each connect (the setting may have changed).
    void SetAutoReconnect(bool on) { autoReconnect_ = on; }
    // A watch event: a VpnDown or PrimaryChanged is a drop; Sleeping and Resumed as named.
    void OnWatchEvent(const platform::WatchEvent& event);
    void Dropped(const platform::WatchEvent& event);
    void Sleeping();
    void Resumed();
    // The user disconnects (the owner hangs up itself): no further try.
    void UserDisconnect();
    void TimerDue(std::chrono::steady_clock::time_point now);
    // The result of the try that Redial started; `cause` is the failure's text.
    void DialFinished(bool connected, const std::string& cause);

    State GetState() const { return state_; }
    bool AutoReconnect() const { return autoReconnect_; }
    int Attempt() const { return attempt_; }
    const std::string& Line() const { return line_; }

private:
    void PlanNextTry();
    void StartTry();
    void GiveUp();
    void GoToSleep();
    // Starts a new series of tries whose limits count from now, the plan's waits from its
    // `planOffset`-th; false (after giving up) where no try may be made.
    bool BeginTries(int planOffset);
    // An event of the kept line; Report stamps it with the time when it has none.
    KeeperEvent Event(KeeperEventKind kind, int attempt) const;
    void Report(KeeperEvent event);

    KeeperHost& host_;
    bool autoReconnect_;
    Clock clock_;
    State state_ = State::Idle;
    std::string line_;
    int attempt_ = 0;                              // tries made since the drop
    int planOffset_ = 0;                           // 1 after a wake: its try had no wait
    std::chrono::steady_clock::time_point since_;  // the drop (or the wake)
    std::chrono::steady_clock::time_point due_;    // the next try
    std::string lastCause_;
    bool sleepAsked_ = false;  // Sleeping came during a try
};

}  // namespace ombrix::session
