#include "core/session/connection_keeper.h"

#include "core/platform/dial_cause.h"

#include "core/service/settings.h"
#include "core/session/reconnect_plan.h"

#include <utility>

namespace ombrix::session {

bool AutoReconnectSetting()
{
    return service::ReadSettingInt(service::kInformationSection, kAutoReconnectKey, 1) != 0;
}

ConnectionKeeper::ConnectionKeeper(KeeperHost& host, bool autoReconnect, Clock clock)
    : host_(host), autoReconnect_(autoReconnect), clock_(std::move(clock))
{}

void ConnectionKeeper::Start(std::string line)
{
    line_ = std::move(line);
    state_ = State::Up;
    attempt_ = 0;
    sleepAsked_ = false;
    lastCause_.clear();
}

void ConnectionKeeper::OnWatchEvent(const platform::WatchEvent& event)
{
    switch (event.kind) {
        case platform::WatchEventKind::VpnDown:
        case platform::WatchEventKind::PrimaryChanged:
            Dropped(event);
            break;
        case platform::WatchEventKind::Sleeping:
            Sleeping();
            break;
        case platform::WatchEventKind::Resumed:
            Resumed();
            break;
    }
}

void ConnectionKeeper::Dropped(const platform::WatchEvent& event)
{
    // While waiting or dialling the old connection's last signals may still come: the drop
    // that started the tries has been handled already.
    if (state_ != State::Up) return;
    KeeperEvent dropped = Event(KeeperEventKind::Dropped, 0);
    dropped.time = event.time;
    dropped.reason = event.reason;
    // NetworkManager names a deactivation that someone asked it for (the desktop's network
    // menu, nmcli, ombrix-cli disconnect) "user disconnected": that is the user's own too.
    dropped.requested = event.requested || (event.kind == platform::WatchEventKind::VpnDown &&
                                            event.reason == platform::kVpnReasonUserDisconnected);
    Report(dropped);
    if (dropped.requested) {
        state_ = State::Idle;
        return;
    }
    // A change of the primary connection may leave the tunnel up on the old path; it is hung
    // up without announcing it, so that its end arrives as one more drop, which is ignored.
    host_.HangUp(KeeperHost::HangUpKind::Dead);
    if (BeginTries(0)) PlanNextTry();
}

void ConnectionKeeper::Sleeping()
{
    switch (state_) {
        case State::Up:
            host_.HangUp(KeeperHost::HangUpKind::Live);
            GoToSleep();
            break;
        case State::Waiting:
            host_.CancelTimer();
            GoToSleep();
            break;
        case State::Dialing:
            sleepAsked_ = true;  // DialFinished hangs up and lets the machine sleep
            break;
        case State::Idle:
        case State::Asleep:
            host_.ReadyForSleep();
            break;
    }
}

void ConnectionKeeper::GoToSleep()
{
    state_ = State::Asleep;
    host_.ReadyForSleep();
}

void ConnectionKeeper::Resumed()
{
    if (state_ != State::Asleep) return;
    // The sleep may have lasted hours: the plan's limits count from the wake, whose first try
    // is made at once.
    if (BeginTries(1)) StartTry();
}

bool ConnectionKeeper::BeginTries(int planOffset)
{
    attempt_ = 0;
    planOffset_ = planOffset;
    lastCause_.clear();
    since_ = clock_();
    if (autoReconnect_) return true;
    GiveUp();
    return false;
}

void ConnectionKeeper::UserDisconnect()
{
    if (state_ == State::Waiting) host_.CancelTimer();
    state_ = State::Idle;
    sleepAsked_ = false;
}

void ConnectionKeeper::TimerDue(std::chrono::steady_clock::time_point now)
{
    if (state_ != State::Waiting) return;
    if (now < due_) {
        host_.ScheduleTimer(due_);
        return;
    }
    StartTry();
}

void ConnectionKeeper::DialFinished(bool connected, const std::string& cause)
{
    if (state_ == State::Idle) {
        // The user disconnected while the try was under way: its connection goes again.
        if (connected) host_.HangUp(KeeperHost::HangUpKind::Live);
        return;
    }
    if (state_ != State::Dialing) return;
    if (sleepAsked_) {
        sleepAsked_ = false;
        if (connected) host_.HangUp(KeeperHost::HangUpKind::Live);
        GoToSleep();
        return;
    }
    if (connected) {
        state_ = State::Up;
        Report(Event(KeeperEventKind::Reconnected, attempt_));
        return;
    }
    lastCause_ = cause;
    PlanNextTry();
}

void ConnectionKeeper::PlanNextTry()
{
    const int next = attempt_ + 1;
    const auto now = clock_();
    const auto sinceDrop = std::chrono::duration_cast<std::chrono::seconds>(now - since_);
    const auto wait =
        next > kReconnectMaxTries ? std::nullopt : ReconnectWait(next - planOffset_, sinceDrop);
    if (!wait) {
        GiveUp();
        return;
    }
    state_ = State::Waiting;
    due_ = now + *wait;
    host_.ScheduleTimer(due_);
}

void ConnectionKeeper::StartTry()
{
    ++attempt_;
    state_ = State::Dialing;
    Report(Event(KeeperEventKind::Reconnecting, attempt_));
    // Showing the report may have let the user disconnect meanwhile.
    if (state_ != State::Dialing) return;
    // The host may dial synchronously and call DialFinished before Redial returns: nothing
    // of this object is touched after it.
    host_.Redial(attempt_);
}

void ConnectionKeeper::GiveUp()
{
    state_ = State::Idle;
    KeeperEvent gaveUp = Event(KeeperEventKind::GaveUp, attempt_);
    gaveUp.cause = lastCause_;
    Report(gaveUp);
}

KeeperEvent ConnectionKeeper::Event(KeeperEventKind kind, int attempt) const
{
    KeeperEvent event;
    event.kind = kind;
    event.attempt = attempt;
    event.line = line_;
    return event;
}

void ConnectionKeeper::Report(KeeperEvent event)
{
    if (event.time == std::chrono::system_clock::time_point{})
        event.time = std::chrono::system_clock::now();
    host_.Report(event);
}

}  // namespace ombrix::session
