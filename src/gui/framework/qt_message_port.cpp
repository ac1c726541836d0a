#include "gui/framework/qt_message_port.h"

#include <QCoreApplication>

namespace ombrix::framework {
namespace {

// Carries one call through the receiver's event queue. An event that Qt drops (its receiver
// was destroyed first) releases a waiting sender with 0.
class CallEvent final : public QEvent
{
public:
    CallEvent(std::shared_ptr<QtMessagePort> port, std::shared_ptr<PendingCall> call)
        : QEvent(QtMessagePort::EventType()), port_(std::move(port)), call_(std::move(call))
    {}
    ~CallEvent() override
    {
        if (call_) call_->Complete(0);
    }

    std::shared_ptr<QtMessagePort> port_;
    std::shared_ptr<PendingCall> call_;
};

}  // namespace

std::intptr_t PendingCall::Run(MessageTarget& target) const
{
    switch (kind) {
        case Kind::Message:
            return target.DeliverMessage(message, wParam, lParam);
        case Kind::ItemText:
            target.DeliverItemText(controlId, text);
            return 1;
        case Kind::ItemPos:
            target.DeliverItemPos(controlId, position);
            return 1;
    }
    return 0;
}

void PendingCall::Complete(std::intptr_t result)
{
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    result_ = result;
    done_.notify_all();
}

std::intptr_t PendingCall::Wait()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    return result_;
}

QtMessagePort::QtMessagePort(QObject* receiver, MessageTarget* target)
    : receiver_(receiver), target_(target), uiThread_(std::this_thread::get_id())
{}

QEvent::Type QtMessagePort::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool QtMessagePort::IsWindow() const
{
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

MessageTarget* QtMessagePort::Target() const
{
    std::lock_guard lock(mutex_);
    return target_;
}

void QtMessagePort::Detach()
{
    {
        std::lock_guard lock(mutex_);
        receiver_ = nullptr;
        target_ = nullptr;
    }
    auto held = std::move(held_);
    held_.clear();
    for (auto& call : held) call->Complete(0);
}

void QtMessagePort::ReleaseHeld()
{
    // Bounded by what is held now: a handler that holds again leaves its calls for later.
    auto held = std::move(held_);
    held_.clear();
    for (auto& call : held) Deliver(std::move(call));
}

std::intptr_t QtMessagePort::Call(std::shared_ptr<PendingCall> call, bool wait)
{
    if (wait && std::this_thread::get_id() == uiThread_) {
        // A send on the window's own thread is a plain call.
        MessageTarget* target = Target();
        return target ? call->Run(*target) : 0;
    }
    {
        std::lock_guard lock(mutex_);
        if (!receiver_) return 0;
        // Posting under the lock keeps the receiver alive until the event is queued; Detach
        // takes the same lock before the receiver goes.
        QCoreApplication::postEvent(receiver_, new CallEvent(shared_from_this(), call));
    }
    return wait ? call->Wait() : 1;
}

std::intptr_t QtMessagePort::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    auto call = std::make_shared<PendingCall>();
    call->message = message;
    call->wParam = wParam;
    call->lParam = lParam;
    return Call(std::move(call), true);
}

bool QtMessagePort::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    auto call = std::make_shared<PendingCall>();
    call->message = message;
    call->wParam = wParam;
    call->lParam = lParam;
    return Call(std::move(call), false) != 0;
}

bool QtMessagePort::SetItemText(int controlId, std::string text)
{
    auto call = std::make_shared<PendingCall>();
    call->kind = PendingCall::Kind::ItemText;
    call->controlId = controlId;
    call->text = std::move(text);
    return Call(std::move(call), true) != 0;
}

bool QtMessagePort::SetItemPos(int controlId, int position)
{
    auto call = std::make_shared<PendingCall>();
    call->kind = PendingCall::Kind::ItemPos;
    call->controlId = controlId;
    call->position = position;
    return Call(std::move(call), true) != 0;
}

void QtMessagePort::Deliver(std::shared_ptr<PendingCall> call)
{
    MessageTarget* target = Target();
    call->Complete(target ? call->Run(*target) : 0);
}

bool QtMessagePort::HandleEvent(QEvent* event)
{
    if (event->type() != EventType()) return false;
    auto* e = static_cast<CallEvent*>(event);
    std::shared_ptr<QtMessagePort> port;
    std::shared_ptr<PendingCall> call;
    {
        // Taking the port's lock orders this thread after the sender's writes to the event.
        std::lock_guard lock(e->port_->mutex_);
        port = std::move(e->port_);
        call = std::move(e->call_);
    }
    MessageTarget* target = port->Target();
    if (target && call->kind == PendingCall::Kind::Message && target->HoldsMessages()) {
        port->held_.push_back(std::move(call));
        return true;
    }
    port->Deliver(std::move(call));
    return true;
}

}  // namespace ombrix::framework
