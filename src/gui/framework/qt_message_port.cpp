#include "gui/framework/qt_message_port.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define OMBRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBRIX_THREAD_SANITIZER 1
#endif
#endif

#ifdef OMBRIX_THREAD_SANITIZER
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace ombrix::framework {
namespace {

// ThreadSanitizer does not see into the Qt library, which is not built for it, so it does not
// know the order that the event queue gives between a thread that queues a call and the
// user-interface thread that runs it. These two state it: what the caller wrote before queueing
// is seen by the call, and what the call wrote is seen by a caller that waited for it; Qt's own
// work of queueing on the caller's thread goes unchecked. Without ThreadSanitizer they do
// nothing.

#ifdef OMBRIX_THREAD_SANITIZER
void Publish(const void* port)
{
    __tsan_release(const_cast<void*>(port));
}
void Observe(const void* port)
{
    __tsan_acquire(const_cast<void*>(port));
}
void StopChecking()
{
    __tsan_ignore_thread_begin();
}
void ResumeChecking()
{
    __tsan_ignore_thread_end();
}
#else
void Publish(const void*) {}
void Observe(const void*) {}
void StopChecking() {}
void ResumeChecking() {}
#endif

// On the caller's thread, around the queueing (and the wait).
class QueueingCall
{
public:
    explicit QueueingCall(const void* port) : port_(port)
    {
        Publish(port_);
        StopChecking();
    }
    ~QueueingCall()
    {
        ResumeChecking();
        Observe(port_);
    }
    QueueingCall(const QueueingCall&) = delete;
    QueueingCall& operator=(const QueueingCall&) = delete;

private:
    const void* port_;
};

// On the user-interface thread, around the queued call.
class QueuedCall
{
public:
    explicit QueuedCall(const void* port) : port_(port) { Observe(port_); }
    ~QueuedCall() { Publish(port_); }
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;

private:
    const void* port_;
};

}  // namespace

QtMessagePort::QtMessagePort(MessageTarget* target)
    : uiThread_(std::this_thread::get_id()),
      receiver_(new QObject(QCoreApplication::instance())),
      target_(target)
{}

QtMessagePort::~QtMessagePort()
{
    // The last holder of the port may be a worker; the receiver goes on its own thread.
    if (receiver_) receiver_->deleteLater();
}

bool QtMessagePort::IsWindow() const
{
    const std::lock_guard lock(mutex_);
    return open_;
}

std::intptr_t QtMessagePort::Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                     std::future<std::intptr_t>* held)
{
    if (!target_) return 0;
    if (target_->HoldsMessages()) {
        held_.push_back({message, wParam, lParam, {}});
        if (held) *held = held_.back().result.get_future();
        return 0;
    }
    return target_->DeliverMessage(message, wParam, lParam);
}

std::shared_ptr<QtMessagePort::WaitingCall> QtMessagePort::CallAndWait(
    std::function<void(MessageTarget&, WaitingCall&)> call)
{
    auto waiting = std::make_shared<WaitingCall>();
    std::unique_lock lock(mutex_);
    if (!open_ || !receiver_) return waiting;
    {
        // Queued under the lock, so that a detach either comes first (nothing is queued) or
        // wakes this caller. The call holds the port and the state, never the caller's stack:
        // it may run after the caller has been released.
        const QueueingCall queueing(this);
        QMetaObject::invokeMethod(
            receiver_.data(),
            [self = shared_from_this(), waiting, call = std::move(call)] {
                const QueuedCall queued(self.get());
                {
                    const std::lock_guard starting(self->mutex_);
                    waiting->started = true;
                }
                // The window may go during the call (its handler ends it); the caller waits
                // for the call's result all the same.
                if (self->target_) {
                    call(*self->target_, *waiting);
                    waiting->ran = true;
                }
                const std::lock_guard done(self->mutex_);
                waiting->finished = true;
                self->wake_.notify_all();
            },
            Qt::QueuedConnection);
    }
    wake_.wait(lock, [&] { return waiting->finished || (!open_ && !waiting->started); });
    return waiting;
}

std::intptr_t QtMessagePort::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A send on the window's own thread is a plain call.
    if (OnUserInterfaceThread())
        return target_ ? target_->DeliverMessage(message, wParam, lParam) : 0;
    const auto sent = CallAndWait([this, message, wParam, lParam](MessageTarget&, WaitingCall& w) {
        w.result = Deliver(message, wParam, lParam, &w.held);
    });
    {
        const std::lock_guard lock(mutex_);
        if (!sent->finished) return 0;  // the window went first
    }
    // A message held while the window initialises answers when it is released (or with 0 when
    // the window goes first).
    return sent->held.valid() ? sent->held.get() : sent->result;
}

bool QtMessagePort::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    const std::lock_guard lock(mutex_);
    if (!open_ || !receiver_) return false;
    const QueueingCall queueing(this);
    QMetaObject::invokeMethod(
        receiver_.data(),
        [self = shared_from_this(), message, wParam, lParam] {
            const QueuedCall queued(self.get());
            self->Deliver(message, wParam, lParam, nullptr);
        },
        Qt::QueuedConnection);
    return true;
}

template <class Change>
bool QtMessagePort::ChangeItem(Change change)
{
    if (OnUserInterfaceThread()) {
        if (!target_) return false;
        change(*target_);
        return true;
    }
    const auto changed =
        CallAndWait([change = std::move(change)](MessageTarget& t, WaitingCall&) { change(t); });
    const std::lock_guard lock(mutex_);
    return changed->finished && changed->ran;
}

bool QtMessagePort::SetItemText(int controlId, std::string text)
{
    return ChangeItem([controlId, text = std::move(text)](MessageTarget& t) {
        t.DeliverItemText(controlId, text);
    });
}

bool QtMessagePort::SetItemPos(int controlId, int position)
{
    return ChangeItem(
        [controlId, position](MessageTarget& t) { t.DeliverItemPos(controlId, position); });
}

void QtMessagePort::Detach()
{
    {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    wake_.notify_all();
    target_ = nullptr;
    // The calls still queued go; their callers were released above.
    if (receiver_) QCoreApplication::removePostedEvents(receiver_);
    auto held = std::move(held_);
    held_.clear();
    for (HeldMessage& h : held) h.result.set_value(0);
}

void QtMessagePort::ReleaseHeld()
{
    // Bounded by what is held now: a handler that holds again leaves its calls for later.
    auto held = std::move(held_);
    held_.clear();
    for (HeldMessage& h : held)
        h.result.set_value(target_ ? target_->DeliverMessage(h.message, h.wParam, h.lParam) : 0);
}

}  // namespace ombrix::framework
