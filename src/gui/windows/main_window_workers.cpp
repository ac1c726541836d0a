#include "gui/windows/main_window_workers.h"

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/public_address.h"
#include "gui/framework/message_numbers.h"

#include <condition_variable>
#include <mutex>

namespace ombrix::windows {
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
                  std::shared_ptr<catalog::Catalogue> catalogue)
{
    window.SetItemText(resources::kIdcEditStartupStatus, common::kReadingLinesWorkerText);
    const int state = catalogue->WaitUntilSettled(stop);
    if (state == catalog::kNetCheckComplete)
        window.SetItemText(resources::kIdcEditStartupStatus, common::kLinesReadText);
    else if (state == catalog::kNetCheckFailed)
        window.SetItemText(resources::kIdcEditStartupStatus, common::kLinesFailedText);
}

void ProgressWorker(std::stop_token stop, framework::ControlHandle bar,
                    std::chrono::milliseconds step, int steps)
{
    for (int position = 0; position < steps; ++position) {
        bar.SetPos(position);
        if (!PauseFor(stop, step)) return;
    }
}

// Holds only copies and shared state, so it may outlive the window and its workers object.
void AddressLookupWorker(std::stop_token stop, framework::WindowHandle window,
                         std::shared_ptr<catalog::Catalogue> catalogue,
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
                   std::chrono::milliseconds interval)
{
    std::uintptr_t seconds = 0;
    while (!stop.stop_requested()) {
        ++seconds;
        window.PostMessage(framework::kWmElapsedTick, seconds, connection);
        if (!PauseFor(stop, interval)) return;
    }
}

}  // namespace

StartupWorkers::StartupWorkers(framework::WindowHandle window,
                               std::shared_ptr<catalog::Catalogue> catalogue,
                               StartupWorkerOptions options)
{
    // Each thread gets the stop token of its own std::jthread.
    status_ = std::jthread(StatusWorker, window, catalogue);
    progress_ = std::jthread(ProgressWorker, window.Item(resources::kIdcProgressStartup),
                             options.progressStep, options.progressSteps);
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
                                     std::chrono::milliseconds interval)
{
    std::jthread worker(ElapsedWorker, std::move(window), connection, interval);
    stop_ = worker.get_stop_source();
    worker.detach();
}

ElapsedTimeWorker::~ElapsedTimeWorker()
{
    stop_.request_stop();
}

}  // namespace ombrix::windows
