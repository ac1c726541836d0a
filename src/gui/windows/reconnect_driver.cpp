#include "gui/windows/reconnect_driver.h"

#include "core/common/messages.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdio>

namespace ombrix::windows {

using Clock = std::chrono::steady_clock;

ReconnectDriver::ReconnectDriver(session::ClientState& state, net::CRasTunrel& dialer,
                                 ReconnectOptions options, Window window, QObject* parent)
    : QObject(parent),
      state_(state),
      dialer_(dialer),
      options_(std::move(options)),
      window_(std::move(window)),
      keeper_(*this, true, [this] { return Now(); }),
      origin_(Clock::now())
{
    if (options_.timeSpeed <= 0) options_.timeSpeed = 1.0;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { keeper_.TimerDue(std::max(Now(), due_)); });
}

ReconnectDriver::~ReconnectDriver()
{
    Stop();
}

Clock::time_point ReconnectDriver::Now() const
{
    const auto real = Clock::now() - origin_;
    return origin_ + std::chrono::duration_cast<Clock::duration>(real * options_.timeSpeed);
}

void ReconnectDriver::Start(const session::ConnectChoice& choice,
                            const session::ConnectReport& first)
{
    Stop();
    choice_ = choice;
    first_ = first;
    lastFailure_.reset();
    const unsigned generation = ++generation_;
    auto onEvent = [this, generation](const platform::WatchEvent& event) {
        // Called on the watch's thread: the keeper runs on the user-interface thread only.
        QMetaObject::invokeMethod(
            this,
            [this, generation, event] {
                if (generation == generation_) keeper_.OnWatchEvent(event);
            },
            Qt::QueuedConnection);
    };
    auto watch = options_.watch ? options_.watch(dialer_.Connection(), onEvent)
                                : platform::WatchConnection(dialer_.Connection(), onEvent);
    if (!watch) {
        // Without the bus nothing could be noticed: the connection simply is not kept.
        std::fprintf(stderr, "ombrix: the connection cannot be watched: %s\n",
                     watch.error().detail.c_str());
        return;
    }
    watch_ = std::move(watch).value();
    keeper_.SetAutoReconnect(session::AutoReconnectSetting());
    keeper_.Start(first.lineName);
}

void ReconnectDriver::Stop()
{
    // The caller hangs up next: the redial's worker must be done with the dialer.
    redial_.CancelAndWait();
    keeper_.UserDisconnect();
    timer_.stop();
    ++generation_;
    if (watch_) watch_->ExpectHangUp();
    watch_.reset();
}

bool ReconnectDriver::Reconnecting() const
{
    const auto state = keeper_.GetState();
    return state == session::ConnectionKeeper::State::Waiting ||
           state == session::ConnectionKeeper::State::Dialing;
}

void ReconnectDriver::Redial(int)
{
    // The dial waits for NetworkManager: off the user-interface thread. The client state's
    // parts it reads (the login, the games) do not change while connected.
    static const session::DoctorProbes probes = session::SystemDoctorProbes();
    auto dial = [this, choice = choice_, first = first_](std::stop_token stop) {
        session::ConnectContext context;  // the status line keeps the reconnect's own text
        context.dialer = &dialer_;
        context.probes = &probes;
        context.stop = std::move(stop);
        return session::RunRedialStep(state_, context, choice, first);
    };
    const unsigned generation = generation_;
    const bool started = redial_.Start(dial, [this, generation](session::ConnectReport report) {
        if (generation == generation_) OnRedialed(report);
    });
    if (!started) OnRedialed(dial({}));
}

void ReconnectDriver::OnRedialed(const session::ConnectReport& report)
{
    const bool up = report.outcome == session::ConnectOutcome::Connected;
    if (up && watch_) watch_->Follow(dialer_.Connection());
    if (!up) lastFailure_ = report.failure;
    keeper_.DialFinished(up, report.failure ? report.failure->text : std::string());
}

void ReconnectDriver::HangUp(HangUpKind kind)
{
    if (kind == HangUpKind::Live && watch_) watch_->ExpectHangUp();
    dialer_.HangUp();
}

void ReconnectDriver::ReadyForSleep()
{
    if (watch_) watch_->ReadyForSleep();
}

void ReconnectDriver::ScheduleTimer(Clock::time_point due)
{
    due_ = due;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(Clock::duration::zero(), due - Now()) / options_.timeSpeed);
    timer_.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 1 << 30)));
}

void ReconnectDriver::CancelTimer()
{
    timer_.stop();
}

void ReconnectDriver::ShowTry(int attempt)
{
    char text[128];
    std::snprintf(text, sizeof text, common::kReconnectingStatusFormat, attempt);
    if (window_.reconnecting) window_.reconnecting();
    if (window_.setToolTip) window_.setToolTip(common::kReconnectingToolTip);
    if (window_.setStatus) window_.setStatus(text);
}

void ReconnectDriver::Report(const session::KeeperEvent& event)
{
    using Kind = session::KeeperEventKind;
    switch (event.kind) {
        case Kind::Dropped:
            // The first try is announced at the drop already: its wait is the plan's first.
            if (!event.requested && keeper_.AutoReconnect()) ShowTry(1);
            break;
        case Kind::Reconnecting:
            ShowTry(event.attempt);
            break;
        case Kind::Reconnected:
            if (window_.setToolTip) window_.setToolTip(common::kTrayToolTip);
            if (window_.reconnected) window_.reconnected(first_.lineAddress);
            if (window_.setStatus) window_.setStatus(common::kReconnectedStatus);
            if (window_.showBalloon) window_.showBalloon(common::kReconnectedStatus);
            break;
        case Kind::GaveUp: {
            const std::optional<common::Failure> failure =
                event.attempt > 0 ? lastFailure_ : std::nullopt;
            if (window_.gaveUp) window_.gaveUp(failure);
            break;
        }
    }
}

}  // namespace ombrix::windows
