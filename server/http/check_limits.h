#pragma once
// How hard the service makes password guessing: the wait that failed checks of an account impose
// on addresses that never logged in to it, the checks one client address may make, and the
// bounded pool that computes password hashes. The defaults are the documented ones; serve's
// options change them.

#include "server/rules/login_backoff.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace ombrix::server {

// Milliseconds since 1970-01-01 UTC; shared by every serve process through the database.
using WallClock = std::function<std::int64_t()>;

inline std::int64_t SystemWallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One processor is left to the web threads: with a hash worker on every processor, answers to
// the checks waited behind the hashing.
inline unsigned DefaultHashWorkers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? processors - 1 : 1;
}

struct CheckLimits
{
    // Per account: 5 failures are free, then 1 s after the last failure, doubling up to 15 min.
    BackoffPolicy backoff;
    // Per client address (IPv4, or the IPv6 /64): a bucket of 10 checks, refilled by one each
    // second. addressBurst 0: no limit per address.
    int addressBurst = 10;
    std::chrono::milliseconds addressRefill{1000};
    // Threads that check passwords, and how many checks may wait for one; more get 503 at once.
    unsigned hashWorkers = DefaultHashWorkers();
    unsigned hashQueue = 64;
    WallClock now = SystemWallClockMs;
};

}  // namespace ombrix::server
