#pragma once
// The main window's workers. At start-up: the status worker (1035 reads "正在读取ip列表..."
// until the catalogue is done), the progress worker (moves 1045) and the address lookup worker
// (fills 1059, waits for the catalogue and sends the ready message). While connected: the
// elapsed-time worker, which posts a tick every second and never waits for the window, so the
// window can stop it without waiting either. The progress and elapsed-time workers serve a
// window on screen: the window pauses them while it is hidden, and they wake for nothing then.

#include "core/catalogue/catalogue.h"
#include "gui/framework/window_handle.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace ombrix::windows {

// Holds a worker between its steps while it is shut; any thread may open and shut it.
class WorkerGate
{
public:
    explicit WorkerGate(bool open) : open_(open) {}
    void Set(bool open);
    // The worker's side: returns at once while open, otherwise once the gate opens (`waited`
    // says which); false when a stop was asked for first.
    bool WaitOpen(const std::stop_token& stop, bool* waited = nullptr);
    // Sleeps until `when` unless a stop comes first (false then). A gate shut meanwhile holds
    // the worker only at its next WaitOpen.
    bool SleepUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point when);
    // Whether the worker waits at the shut gate now.
    bool Holding() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool open_;
    bool holding_ = false;
};

struct StartupWorkerOptions
{
    std::string lookupUrl;
    // The public address of the lookup page; empty: session::LookUpPublicAddress.
    std::function<std::string(std::string_view url)> lookUp;
    std::chrono::milliseconds progressStep{15};
    int progressSteps = 2000;
};

class StartupWorkers
{
public:
    StartupWorkers(framework::WindowHandle window, std::shared_ptr<catalogue::Catalogue> catalogue,
                   StartupWorkerOptions options);
    // Asks the workers to stop. The status and progress workers end at once (their window must
    // be gone for the message layer first, so that no send of theirs waits for it); the address
    // lookup, which may wait for the network, ends by itself.
    ~StartupWorkers();
    StartupWorkers(const StartupWorkers&) = delete;
    StartupWorkers& operator=(const StartupWorkers&) = delete;

    // The progress worker steps only while the window shows; it starts paused.
    void SetShown(bool shown) { progressGate_->Set(shown); }
    // The bar has gone: the progress worker ends at its next step, without waiting for it.
    void EndProgress() { progress_.request_stop(); }
    // Whether the progress worker waits for the window to show.
    bool ProgressHeld() const { return progressGate_->Holding(); }

private:
    std::shared_ptr<WorkerGate> progressGate_ = std::make_shared<WorkerGate>(false);
    std::jthread status_;
    std::jthread progress_;
    std::stop_source lookupStop_;
};

class ElapsedTimeWorker
{
public:
    // Counts from 0 and posts kWmElapsedTick (intervals since its start, `connection`) once per
    // interval while shown, the first at once (or once shown). A worker that was paused takes
    // up the count where the time has gone on to.
    ElapsedTimeWorker(framework::WindowHandle window, std::intptr_t connection,
                      std::chrono::milliseconds interval = std::chrono::seconds(1),
                      bool shown = true);
    // Asks the worker to stop and leaves it: it ends at its next step without a further tick.
    ~ElapsedTimeWorker();
    ElapsedTimeWorker(const ElapsedTimeWorker&) = delete;
    ElapsedTimeWorker& operator=(const ElapsedTimeWorker&) = delete;

    void SetShown(bool shown) { gate_->Set(shown); }
    // Whether the worker waits for the window to show.
    bool Held() const { return gate_->Holding(); }

private:
    std::shared_ptr<WorkerGate> gate_;
    std::stop_source stop_;
};

}  // namespace ombrix::windows
