/*
 * Runs one dial at a time on a background call, each with its own stop source.
 */
#include "gui/windows/dial_worker.h"

namespace ombrix::windows {

DialWorker::~DialWorker()
{
    CancelAndWait();
}

bool DialWorker::Start(Dial dial, Done done)
{
    if (call_.Running()) return false;
    cancelled_ = false;
    // A stop source stays stopped once asked, so each dial needs a new one.
    stop_ = std::stop_source();
    return call_.Start<session::ConnectReport>(
        [dial = std::move(dial), stop = stop_.get_token()] { return dial(stop); }, std::move(done));
}

void DialWorker::Cancel()
{
    if (!call_.Running() || cancelled_) return;
    cancelled_ = true;
    stop_.request_stop();
}

void DialWorker::CancelAndWait()
{
    Cancel();
    call_.Wait();
}

}  // namespace ombrix::windows
