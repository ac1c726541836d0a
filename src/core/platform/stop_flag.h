#pragma once
// A flag a worker waits on with a deadline and another thread raises to stop it. The wait is
// one system call that ends at the deadline or when the flag is raised; unlike a condition
// variable's, it takes no lock back afterwards, so that a worker waking at its deadline makes
// no further call to let go of it.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ombrix::platform {

class StopFlag
{
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    // Raises the flag and wakes every thread waiting on it.
    void Raise();
    // Lowers it again; only while no thread waits on it.
    void Lower();
    bool Raised() const;
    // Waits until the flag is raised or `deadline` has passed; true when it is raised.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::atomic<std::uint32_t> raised_{0};
};

}  // namespace ombrix::platform
