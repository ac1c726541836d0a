#pragma once
// The message port of a Qt window. Calls from the user-interface thread run at once; calls from
// other threads are queued to the port's receiver object on the user-interface thread with
// QMetaObject::invokeMethod; a send (or a control change) then waits until the call has run.
// When the window goes, the port is detached: later calls do nothing, and a caller that still
// waits is released with the result 0 (false), whether its call was queued before the detach
// or was on its way to the queue.

#include "gui/framework/window_handle.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrix::framework {

// What a window does with the calls that reach it, on the user-interface thread.
class MessageTarget
{
public:
    virtual ~MessageTarget() = default;
    virtual std::intptr_t DeliverMessage(unsigned message, std::uintptr_t wParam,
                                         std::intptr_t lParam) = 0;
    virtual void DeliverItemText(int controlId, const std::string& text) = 0;
    virtual void DeliverItemPos(int controlId, int position) = 0;
    // While true, window messages that arrive through the queue wait (the window initialises).
    virtual bool HoldsMessages() const { return false; }
};

class QtMessagePort final : public MessagePort, public std::enable_shared_from_this<QtMessagePort>
{
public:
    // Made on the user-interface thread, with the window's side of the calls.
    explicit QtMessagePort(MessageTarget* target);
    ~QtMessagePort() override;
    QtMessagePort(const QtMessagePort&) = delete;
    QtMessagePort& operator=(const QtMessagePort&) = delete;

    bool IsWindow() const override;
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool SetItemText(int controlId, std::string text) override;
    bool SetItemPos(int controlId, int position) override;

    // User-interface thread: the window is gone. Queued and held calls end with the result 0.
    void Detach();

    // User-interface thread: delivers, in their order, the messages held while the target
    // held messages.
    void ReleaseHeld();

private:
    // A window message that waits for the target, with the result its sender waits for.
    struct HeldMessage
    {
        unsigned message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        std::promise<std::intptr_t> result;
    };

    // A call from another thread that waits for the user-interface thread.
    struct WaitingCall
    {
        bool started = false;   // under mutex_: the user-interface thread runs the call
        bool finished = false;  // under mutex_
        bool ran = false;       // the target took it
        std::intptr_t result = 0;
        std::future<std::intptr_t> held;  // the result of a held message
    };

    bool OnUserInterfaceThread() const { return std::this_thread::get_id() == uiThread_; }
    // Another thread: queues `call` to the user-interface thread and waits until it has run or
    // the window has gone. The call gets the target and the waiting call's state.
    std::shared_ptr<WaitingCall> CallAndWait(
        std::function<void(MessageTarget&, WaitingCall&)> call);
    template <class Change>
    bool ChangeItem(Change change);
    // User-interface thread: hands the message to the target, or holds it while the target
    // holds messages; a held message's result comes through the returned future.
    std::intptr_t Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                          std::future<std::intptr_t>* held);

    const std::thread::id uiThread_;
    // Guards open_ and the waiting calls' `finished`: a call is queued only while the port is
    // open, and the detach wakes every caller that waits.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = true;
    // Lives on the user-interface thread as long as the port; the queued calls go to it, so
    // that they are dropped (and their senders released) when the window goes.
    QPointer<QObject> receiver_;
    MessageTarget* target_ = nullptr;  // user-interface thread only
    std::deque<HeldMessage> held_;     // user-interface thread only
};

}  // namespace ombrix::framework
