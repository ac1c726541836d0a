#pragma once
// HeldJob: work that, once started, waits until the test releases it, so that a test can act
// while the work is known to be running. Every wait is bounded, so a failing test still ends.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace ombrix::test {

class HeldJob
{
public:
    // Far beyond what a loaded machine under the sanitizers needs.
    static constexpr std::chrono::seconds kBound{60};

    // Marks the job started and waits for Release().
    void Run()
    {
        std::unique_lock lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kBound, [this] { return released_; });
    }
    // Run() as a job for a worker pool.
    std::function<void()> Job()
    {
        return [this] { Run(); };
    }
    void WaitStarted()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kBound, [this] { return started_; });
    }
    bool Started()
    {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    void Release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
};

}  // namespace ombrix::test
