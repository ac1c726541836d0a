#include "gui/windows/main_window_workers.h"

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/public_address.h"
#include "gui/framework/message_numbers.h"

#include <algorithm>

namespace ombrix::windows {

void WorkerGate::Set(bool open)
{
    {
        const std::lock_guard lock(mutex_);
        open_ = open;
    }
    wake_.notify_all();
}

bool WorkerGate::WaitOpen(const std::stop_token& stop, bool* waited)
{
    std::unique_lock lock(mutex_);
    holding_ = !open_;
    if (waited) *waited = holding_;
    const bool opened = wake_.wait(lock, stop, [this] { return open_; });
    holding_ = false;
    return opened && !stop.stop_requested();
}

bool WorkerGate::SleepUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point when)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, stop, when, [] { return false; }) && !stop.stop_requested();
}

bool WorkerGate::Holding() const
{
    const std::lock_guard lock(mutex_);
    return holding_;
}

namespace {

// Waits `duration` unless a stop is requested first; false when it was.
bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

void StatusWorker(std::stop_token stop, framework::WindowHandle window,
                  std::shared_ptr<catalogue::Catalogue> catalogue)
{
    window.SetItemText(resources::kIdcEditStartupStatus, common::kReadingLinesWorkerText);
    const int state = catalogue->WaitUntilSettled(stop);
    if (state == catalogue::kNetCheckComplete)
        window.SetItemText(resources::kIdcEditStartupStatus, common::kLinesReadText);
    else if (state == catalogue::kNetCheckFailed)
        window.SetItemText(resources::kIdcEditStartupStatus, common::kLinesFailedText);
}

void ProgressWorker(std::stop_token stop, framework::ControlHandle bar,
                    std::shared_ptr<WorkerGate> gate, std::chrono::milliseconds step, int steps)
{
    for (int position = 0; position < steps; ++position) {
        if (!gate->WaitOpen(stop)) return;
        bar.SetPos(position);
        if (!PauseFor(stop, step)) return;
    }
}

// Holds only copies and shared state, so it may outlive the window and its workers object.
void AddressLookupWorker(std::stop_token stop, framework::WindowHandle window,
                         std::shared_ptr<catalogue::Catalogue> catalogue,
                         StartupWorkerOptions options)
{
    const std::string address = options.lookUp ? options.lookUp(options.lookupUrl)
                                               : session::LookUpPublicAddress(options.lookupUrl);
    if (stop.stop_requested()) return;
    window.SetItemText(resources::kIdcStaticPublicAddress, address);
    // The lines are offered from a whole table only: the ready message waits for the
    // catalogue (the window then sees whether it is complete or failed).
    catalogue->WaitUntilSettled(stop);
    if (stop.stop_requested()) return;
    window.SendMessage(framework::kWmNetCheckDone, 0, framework::kReadyParam);
}

void ElapsedWorker(std::stop_token stop, framework::WindowHandle window, std::intptr_t connection,
                   std::chrono::milliseconds interval, std::shared_ptr<WorkerGate> gate)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::uintptr_t ticks = 0;
    while (true) {
        bool paused = false;
        if (!gate->WaitOpen(stop, &paused)) return;
        ++ticks;
        // After a pause the count goes on from the clock; otherwise tick by tick, each due at
        // its own time from the start, so that late wake-ups add no drift.
        if (paused && interval.count() > 0) {
            const auto fromClock =
                static_cast<std::uintptr_t>((Clock::now() - start) / interval) + 1;
            ticks = std::max(ticks, fromClock);
        }
        window.PostMessage(framework::kWmElapsedTick, ticks, connection);
        if (!gate->SleepUntil(stop, start + interval * ticks)) return;
    }
}

}  // namespace

StartupWorkers::StartupWorkers(framework::WindowHandle window,
                               std::shared_ptr<catalogue::Catalogue> catalogue,
                               StartupWorkerOptions options)
{
    // Each thread gets the stop token of its own std::jthread.
    status_ = std::jthread(StatusWorker, window, catalogue);
    progress_ = std::jthread(ProgressWorker, window.Item(resources::kIdcProgressStartup),
                             progressGate_, options.progressStep, options.progressSteps);
    std::jthread lookup(AddressLookupWorker, std::move(window), std::move(catalogue),
                        std::move(options));
    lookupStop_ = lookup.get_stop_source();
    lookup.detach();
}

StartupWorkers::~StartupWorkers()
{
    // The status and progress threads are asked to stop and joined by their std::jthread.
    lookupStop_.request_stop();
}

ElapsedTimeWorker::ElapsedTimeWorker(framework::WindowHandle window, std::intptr_t connection,
                                     std::chrono::milliseconds interval, bool shown)
    : gate_(std::make_shared<WorkerGate>(shown))
{
    std::jthread worker(ElapsedWorker, std::move(window), connection, interval, gate_);
    stop_ = worker.get_stop_source();
    worker.detach();
}

ElapsedTimeWorker::~ElapsedTimeWorker()
{
    stop_.request_stop();
}

}  // namespace ombrix::windows
