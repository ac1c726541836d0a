#include "core/platform/stop_flag.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace ombrix::platform {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* Word(std::atomic<std::uint32_t>& flag)
{
    return reinterpret_cast<std::uint32_t*>(&flag);
}

}  // namespace

void StopFlag::Raise()
{
    raised_.store(1);
    ::syscall(SYS_futex, Word(raised_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void StopFlag::Lower()
{
    raised_.store(0);
}

bool StopFlag::Raised() const
{
    return raised_.load() != 0;
}

bool StopFlag::WaitUntil(std::chrono::steady_clock::time_point deadline) const
{
    // steady_clock is CLOCK_MONOTONIC, the clock of FUTEX_WAIT_BITSET's absolute time out.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    if (until.tv_sec < 0) until = {};
    while (raised_.load() == 0) {
        // Sleeps only while the word is still 0: a Raise between the load and the call wakes it
        // at once (the call finds 1 and returns EAGAIN).
        const long result = ::syscall(SYS_futex, Word(raised_), FUTEX_WAIT_BITSET_PRIVATE, 0U,
                                      &until, nullptr, FUTEX_BITSET_MATCH_ANY);
        // Woken, interrupted by a signal or EAGAIN: look at the flag again; the deadline passed
        // (or any other failure): the wait is over.
        if (result == -1 && errno != EINTR && errno != EAGAIN) break;
    }
    return raised_.load() != 0;
}

}  // namespace ombrix::platform
