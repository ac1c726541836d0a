#pragma once
// The connection watch's events on their way from the watch's thread to the command's own
// loop, which waits for the next one or for its deadline, whichever comes first.

#include "core/platform/connection_watch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace ombrix::cli {

class WatchEventQueue
{
public:
    void Push(const platform::WatchEvent& event)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        arrived_.notify_one();
    }

    // The oldest event, waiting for one until `deadline`; nothing when none came by then.
    std::optional<platform::WatchEvent> PopBefore(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [this] { return !events_.empty(); }))
            return std::nullopt;
        platform::WatchEvent event = events_.front();
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<platform::WatchEvent> events_;
};

}  // namespace ombrix::cli
