#pragma once
// The main window's workers. At start-up: the status worker (1035 reads "正在读取ip列表..."
// until the catalogue is done), the progress worker (moves 1045) and the address lookup worker
// (fills 1059, waits for the catalogue and sends the ready message). While connected: the
// elapsed-time worker, which posts a tick every second and never waits for the window, so the
// window can stop it without waiting either.

#include "core/catalog/catalogue.h"
#include "gui/framework/window_handle.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace ombrix::windows {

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
    StartupWorkers(framework::WindowHandle window, std::shared_ptr<catalog::Catalogue> catalogue,
                   StartupWorkerOptions options);
    // Asks the workers to stop. The status and progress workers end at once (their window must
    // be gone for the message layer first, so that no send of theirs waits for it); the address
    // lookup, which may wait for the network, ends by itself.
    ~StartupWorkers();
    StartupWorkers(const StartupWorkers&) = delete;
    StartupWorkers& operator=(const StartupWorkers&) = delete;

private:
    std::jthread status_;
    std::jthread progress_;
    std::stop_source lookupStop_;
};

class ElapsedTimeWorker
{
public:
    // Counts from 0 and posts kWmElapsedTick (seconds so far, `connection`) once per interval,
    // the first at once.
    ElapsedTimeWorker(framework::WindowHandle window, std::intptr_t connection,
                      std::chrono::milliseconds interval = std::chrono::seconds(1));
    // Asks the worker to stop and leaves it: it ends at its next step without a further tick.
    ~ElapsedTimeWorker();
    ElapsedTimeWorker(const ElapsedTimeWorker&) = delete;
    ElapsedTimeWorker& operator=(const ElapsedTimeWorker&) = delete;

private:
    std::stop_source stop_;
};

}  // namespace ombrix::windows
