#include "gui/windows/dial_worker.h"

#include "core/net/dialer.h"
#include "core/platform/ras.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

namespace ombrix::windows {
namespace {

// The dial's own time-out bounds the cancel: past it the dial has returned anyway.
constexpr std::chrono::milliseconds kCancelStep{100};
constexpr int kCancelSteps = 1000;

// Ends the client's connection each time NetworkManager shows it, until the dial has returned:
// the activation may start only after the first look.
void EndConnectionUntilReturned(const std::shared_ptr<std::atomic<bool>>& returned)
{
    for (int step = 0; step < kCancelSteps && !returned->load(); ++step) {
        const auto found = platform::RasFindConnection(net::kRasEntryName);
        if (found && !found->handle.empty()) platform::RasHangUp(found->handle);
        std::this_thread::sleep_for(kCancelStep);
    }
}

}  // namespace

DialWorker::~DialWorker()
{
    CancelAndWait();
}

bool DialWorker::Start(Dial dial, Done done)
{
    if (call_.Running()) return false;
    cancelled_ = false;
    returned_ = std::make_shared<std::atomic<bool>>(false);
    return call_.Start<session::ConnectReport>(
        [dial = std::move(dial), returned = returned_] {
            session::ConnectReport report = dial();
            returned->store(true);
            return report;
        },
        std::move(done));
}

void DialWorker::Cancel()
{
    if (!call_.Running() || cancelled_) return;
    cancelled_ = true;
    try {
        std::thread(EndConnectionUntilReturned, returned_).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "ombrix: the dial cannot be cancelled: %s\n", e.what());
    }
}

void DialWorker::CancelAndWait()
{
    Cancel();
    call_.Wait();
}

}  // namespace ombrix::windows
