#pragma once
// DialWorker runs one dial (the main window's connect, or a redial of the reconnect) on a
// thread of its own and hands its report to the user-interface thread, so that the window
// paints, answers and keeps its menus while NetworkManager brings the tunnel up (up to the
// dialer's 90 s). A dial under way can be cancelled: the dial gets a stop token, which the
// dialer's wait watches beside NetworkManager's state changes, so the dial ends at once.

#include "core/session/connect_step.h"
#include "gui/framework/background_call.h"

#include <functional>
#include <stop_token>

namespace ombrix::windows {

class DialWorker
{
public:
    // The dial hands `stop` on to the dialer (session::ConnectContext::stop).
    using Dial = std::function<session::ConnectReport(std::stop_token stop)>;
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
    std::stop_source stop_;  // the dial under way's
    bool cancelled_ = false;
};

}  // namespace ombrix::windows
