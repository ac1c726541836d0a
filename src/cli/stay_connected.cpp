/*
 * Runs a single-threaded loop around the connection keeper. The watch's thread only pushes events
 * into a queue; the loop pops them, passes them to the keeper and tells it when its timer is due.
 * The keeper answers by calling back into CommandHost, which dials, hangs up, stores the timer and
 * prints events. Since those calls run on the loop's own thread, the host's fields need no lock.
 */
#include "cli/stay_connected.h"

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/program_files.h"
#include "cli/stop_signal.h"
#include "cli/watch_event_queue.h"

#include "core/session/connection_keeper.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ombrix::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A stop signal cannot wake the loop: it looks at least this often.
constexpr std::chrono::milliseconds kSignalLook{100};

// The keeper's host on the command's one thread: dials synchronously and keeps one timer.
class CommandHost final : public session::KeeperHost
{
public:
    CommandHost(session::ClientState& state, net::CRasTunrel& dialer,
                const session::ConnectChoice& choice, const session::ConnectReport& first)
        : state_(state),
          dialer_(dialer),
          choice_(choice),
          first_(first),
          probes_(session::SystemDoctorProbes())
    {}

    // Blocks the loop until the attempt ends, and reports its outcome to the keeper before
    // returning. Watch events that arrive meanwhile wait in the queue.
    void Redial(int) override
    {
        session::ConnectContext context;  // no status lines: the events say it
        context.dialer = &dialer_;
        context.routeFile = ProgramFile(session::kRouteFileName);
        context.probes = &probes_;
        const session::ConnectReport report =
            session::RunRedialStep(state_, context, choice_, first_);
        const bool up = report.outcome == session::ConnectOutcome::Connected;
        // The watch moves to the new connection before the keeper hears of the success, so that
        // the keeper does not carry on with a watch still bound to the old one.
        if (up && watch) watch->Follow(dialer_.Connection());
        keeper->DialFinished(up, report.failure ? report.failure->text : std::string());
    }
    void HangUp(HangUpKind kind) override
    {
        // The watch is told first, so that it can take the coming end of a live connection as
        // intended and not as a drop.
        if (kind == HangUpKind::Live && watch) watch->ExpectHangUp();
        dialer_.HangUp();
    }
    void ReadyForSleep() override
    {
        if (watch) watch->ReadyForSleep();
    }
    // There is one slot: a new due time replaces the earlier one. The loop in StayConnected does
    // the actual waiting.
    void ScheduleTimer(Clock::time_point due) override { timer = due; }
    void CancelTimer() override { timer.reset(); }
    void Report(const session::KeeperEvent& event) override
    {
        using Kind = session::KeeperEventKind;
        nlohmann::ordered_json line;
        switch (event.kind) {
            case Kind::Dropped:
                line = {
                    {"event", "dropped"}, {"reason", event.reason}, {"requested", event.requested}};
                break;
            case Kind::Reconnecting:
                line = {
                    {"event", "reconnecting"}, {"attempt", event.attempt}, {"line", event.line}};
                break;
            case Kind::Reconnected:
                line = {{"event", "reconnected"}, {"line", event.line}};
                break;
            case Kind::GaveUp:
                line = {{"event", "gave-up"}, {"cause", event.cause}, {"tries", event.attempt}};
                // Ends the loop in StayConnected, which then returns kExitFailed.
                gaveUp = true;
                break;
        }
        PrintResult(line, true);
    }

    // Host and keeper need each other, and the keeper takes the host in its constructor, so these
    // pointers are filled in afterwards. They must be set before the keeper starts, because Redial
    // uses keeper unchecked.
    session::ConnectionKeeper* keeper = nullptr;
    platform::ConnectionWatch* watch = nullptr;
    std::optional<Clock::time_point> timer;
    bool gaveUp = false;

private:
    session::ClientState& state_;
    net::CRasTunrel& dialer_;
    // Held by reference for every redial: the caller's choice and first report must outlive this
    // host.
    const session::ConnectChoice& choice_;
    const session::ConnectReport& first_;
    const session::DoctorProbes probes_;
};

}  // namespace

int StayConnected(session::ClientState& state, net::CRasTunrel& dialer,
                  const session::ConnectChoice& choice, const session::ConnectReport& first)
{
    WatchEventQueue queue;  // outlives the watch, whose thread pushes into it
    auto watched = platform::WatchConnection(
        dialer.Connection(), [&queue](const platform::WatchEvent& event) { queue.Push(event); });
    if (!watched) {
        std::fprintf(stderr, "ombrix-cli: the connection cannot be watched: %s\n",
                     watched.error().detail.c_str());
        // Without a watch a drop would go unnoticed, so the connection is given up at once instead
        // of being kept.
        dialer.HangUp();
        return kExitFailed;
    }
    std::unique_ptr<platform::ConnectionWatch> watch = std::move(watched).value();
    CommandHost host(state, dialer, choice, first);
    session::ConnectionKeeper keeper(host, session::AutoReconnectSetting(),
                                     [] { return Clock::now(); });
    host.keeper = &keeper;
    host.watch = watch.get();
    keeper.Start(first.lineName);
    PrintResult({{"event", "connected"}, {"line", first.lineName}}, true);

    while (!StopRequested() && !host.gaveUp) {
        Clock::time_point deadline = Clock::now() + kSignalLook;
        // A timer due in 30 ms shortens the wait to 30 ms; one due in 5 s leaves it at 100 ms, and
        // the loop comes round again until it is due.
        if (host.timer) deadline = std::min(deadline, *host.timer);
        if (const auto event = queue.PopBefore(deadline)) keeper.OnWatchEvent(*event);
        const Clock::time_point now = Clock::now();
        // Checked after the event was handled, since the keeper may have set or cancelled the
        // timer in response.
        if (host.timer && now >= *host.timer) {
            // Cleared before the call: TimerDue may schedule the next timer, which a later reset
            // would wipe out.
            host.timer.reset();
            keeper.TimerDue(now);
        }
    }
    if (host.gaveUp) return kExitFailed;
    // Stopped by a signal: the connection goes with its routes; NetworkManager drops the
    // in-memory profile with it.
    keeper.UserDisconnect();
    watch->ExpectHangUp();
    dialer.HangUp();
    // The host's plain pointer to the watch is stale from here on, so the keeper must not be
    // driven any further.
    watch.reset();
    return kExitOk;
}

}  // namespace ombrix::cli
