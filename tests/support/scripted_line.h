#pragma once
// A line for the monitor in tests and showcases: the round trips of a pattern one after another
// (a number of milliseconds, or lost), the addresses the requests went to, and a clock that is
// one second further at every request, so that a monitor with a short period holds minutes of
// samples at once. The monitor's worker calls it; everything locks. A line made with a request
// limit holds the request after the last one until Close (StopHeld stops a monitor on it with
// exactly the limit's samples).

#include "core/session/line_monitor.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::test {

class ScriptedLine
{
public:
    explicit ScriptedLine(std::vector<std::optional<double>> pattern,
                          std::optional<std::size_t> limit = std::nullopt)
        : pattern_(std::move(pattern)), limit_(limit)
    {}

    std::optional<double> Probe(const std::string& address)
    {
        std::unique_lock lock(mutex_);
        addresses_.push_back(address);
        if (limit_ && requests_ >= *limit_) {
            closed_wake_.wait(lock, [this] { return closed_; });
            return std::nullopt;
        }
        return pattern_.empty() ? std::nullopt : pattern_[requests_++ % pattern_.size()];
    }
    void Close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        closed_wake_.notify_all();
    }
    std::chrono::system_clock::time_point Now()
    {
        std::lock_guard lock(mutex_);
        return start_ + std::chrono::seconds(ticks_++);
    }
    std::vector<std::string> Addresses() const
    {
        std::lock_guard lock(mutex_);
        return addresses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::optional<double>> pattern_;
    std::optional<std::size_t> limit_;
    bool closed_ = false;
    std::condition_variable closed_wake_;
    std::size_t requests_ = 0;
    long ticks_ = 0;
    std::vector<std::string> addresses_;
    const std::chrono::system_clock::time_point start_{std::chrono::hours(24 * 365 * 50)};
};

// The monitor's next watches ask `line`, one request every `period`; the monitor keeps the
// line alive while it uses it.
inline void ScriptMonitor(session::LineMonitor& monitor, const std::shared_ptr<ScriptedLine>& line,
                          std::chrono::milliseconds period)
{
    monitor.Configure([line](const std::string& address) { return line->Probe(address); }, period,
                      [line] { return line->Now(); });
}

// Stops a monitor whose worker waits in `line`'s held request: the stop is under way before the
// request ends, so its answer is not kept.
inline void StopHeld(session::LineMonitor& monitor, ScriptedLine& line)
{
    std::thread stopper([&monitor] { monitor.Stop(); });
    for (int i = 0; i < 1000000 && monitor.Running(); ++i) std::this_thread::yield();
    line.Close();
    stopper.join();
}

// Ten requests: 28 … 40 ms, one of them lost (10 % loss, mean 32 ms).
inline std::vector<std::optional<double>> TenRequestPattern()
{
    return {30.0, 28.0, 34.0, 31.0, std::nullopt, 29.0, 36.0, 40.0, 30.0, 30.0};
}

}  // namespace ombrix::test
