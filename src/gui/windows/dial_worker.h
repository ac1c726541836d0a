#pragma once
// DialWorker runs one dial (the main window's connect, or a redial of the reconnect) on a
// thread of its own and hands its report to the user-interface thread, so that the window
// paints, answers and keeps its menus while NetworkManager brings the tunnel up (up to the
// dialer's 90 s). A dial under way can be cancelled: NetworkManager is asked to end the
// client's connection until the dial has returned, which ends the dial's wait with a failure.

#include "core/session/connect_step.h"
#include "gui/framework/background_call.h"

#include <atomic>
#include <functional>
#include <memory>

namespace ombrix::windows {

class DialWorker
{
public:
    using Dial = std::function<session::ConnectReport()>;
    using Done = std::function<void(session::ConnectReport)>;

    DialWorker() = default;
    // Cancels a dial under way and waits for it: the dial uses its owner's dialer.
    ~DialWorker();
    DialWorker(const DialWorker&) = delete;
    DialWorker& operator=(const DialWorker&) = delete;

    // Starts `dial`; `done` gets its report on the user-interface thread. False while a dial
    // runs, or when no thread could be made (nothing ran).
    bool Start(Dial dial, Done done);
    bool Running() const { return call_.Running(); }

    // The report still comes: a failure, or Connected when the tunnel was up before the
    // cancel reached it (the owner then hangs up).
    void Cancel();
    // Cancel was asked for the dial under way or the one that last reported.
    bool Cancelled() const { return cancelled_; }
    // Cancels and waits for the dial; its report is dropped.
    void CancelAndWait();

private:
    framework::BackgroundCall call_{framework::BackgroundCall::AtEnd::Join};
    std::shared_ptr<std::atomic<bool>> returned_;  // the dial has returned: the cancel stops
    bool cancelled_ = false;
};

}  // namespace ombrix::windows
