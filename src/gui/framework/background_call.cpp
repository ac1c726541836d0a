#include "gui/framework/background_call.h"

#include <QMetaObject>

#include <cstdio>
#include <system_error>

namespace ombrix::framework {

BackgroundCall::BackgroundCall(AtEnd atEnd) : atEnd_(atEnd) {}

BackgroundCall::~BackgroundCall()
{
    if (atEnd_ == AtEnd::Join) {
        Wait();
        return;
    }
    Drop();
    if (thread_.joinable()) thread_.detach();
}

void BackgroundCall::Drop()
{
    if (shared_) {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
    }
    // Deleting the receiver drops a result that is queued already.
    receiver_.reset();
    shared_.reset();
    running_ = false;
}

void BackgroundCall::Wait()
{
    Drop();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundCall::StartErased(std::function<void()> work, std::function<void()> done)
{
    if (running_) return false;
    // The thread of the previous call has handed its result over: it is about to end.
    if (thread_.joinable()) thread_.join();
    shared_ = std::make_shared<Shared>();
    receiver_ = std::make_unique<QObject>();
    shared_->receiver = receiver_.get();
    auto deliver = [this, done = std::move(done)] {
        running_ = false;
        done();
    };
    try {
        thread_ = std::thread(
            [shared = shared_, work = std::move(work), deliver = std::move(deliver)]() mutable {
                work();
                const std::lock_guard lock(shared->mutex);
                if (shared->receiver)
                    QMetaObject::invokeMethod(shared->receiver, std::move(deliver),
                                              Qt::QueuedConnection);
            });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "ombrix: no thread for the work: %s\n", e.what());
        Drop();
        return false;
    }
    running_ = true;
    return true;
}

}  // namespace ombrix::framework
