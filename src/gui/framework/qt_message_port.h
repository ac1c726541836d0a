#pragma once
// The message port of a Qt window. Calls from the user-interface thread run at once; calls from
// other threads travel as events into the receiver's event queue, and a send waits for them.
// When the window goes, the port is detached: later calls do nothing, and a sender that still
// waits is released with the result 0.

#include "gui/framework/window_handle.h"

#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <deque>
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

// One call on its way to a window.
class PendingCall
{
public:
    enum class Kind
    {
        Message,
        ItemText,
        ItemPos
    };

    Kind kind = Kind::Message;
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    int controlId = 0;
    int position = 0;
    std::string text;

    std::intptr_t Run(MessageTarget& target) const;
    void Complete(std::intptr_t result);
    std::intptr_t Wait();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::intptr_t result_ = 0;
};

class QtMessagePort final : public MessagePort, public std::enable_shared_from_this<QtMessagePort>
{
public:
    // Made on the user-interface thread; `receiver` forwards the port's events to HandleEvent.
    QtMessagePort(QObject* receiver, MessageTarget* target);

    bool IsWindow() const override;
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool SetItemText(int controlId, std::string text) override;
    bool SetItemPos(int controlId, int position) override;

    // User-interface thread: the window is gone. Held calls end with the result 0.
    void Detach();

    // User-interface thread: delivers, in their order, the messages held while the target
    // held messages.
    void ReleaseHeld();

    // For the receiver's event(): true when the event was a port call (and is now handled).
    static bool HandleEvent(QEvent* event);

    static QEvent::Type EventType();

private:
    std::intptr_t Call(std::shared_ptr<PendingCall> call, bool wait);
    void Deliver(std::shared_ptr<PendingCall> call);
    MessageTarget* Target() const;

    std::deque<std::shared_ptr<PendingCall>> held_;  // user-interface thread only

    mutable std::mutex mutex_;
    QObject* receiver_ = nullptr;
    MessageTarget* target_ = nullptr;
    const std::thread::id uiThread_;
};

}  // namespace ombrix::framework
