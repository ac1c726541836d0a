/*
 * Turns a count of failures and the time of the last one into a remaining wait, without keeping
 * state of its own.
 */
#include "server/rules/login_backoff.h"

#include <algorithm>

namespace ombrix::server {

std::chrono::milliseconds BackoffWait(const BackoffPolicy& policy, int failures)
{
    if (failures < policy.freeFailures || policy.first.count() <= 0) return {};
    const std::chrono::milliseconds longest = std::max(policy.longest, policy.first);
    std::chrono::milliseconds wait = policy.first;
    // Stopping once longest is reached keeps a large count from overflowing wait. With the
    // defaults, 5 failures give 1 s, 6 give 2 s, and 15 reach 1024 s, cut to 900 s below.
    for (int doubled = policy.freeFailures; doubled < failures && wait < longest; ++doubled) {
        wait *= 2;
    }
    return std::min(wait, longest);
}

std::int64_t BackoffSecondsLeft(const BackoffPolicy& policy, int failures,
                                std::int64_t lastFailureMs, std::int64_t nowMs)
{
    const std::int64_t until = lastFailureMs + BackoffWait(policy, failures).count();
    if (nowMs >= until) return 0;
    // Adding 999 rounds up: 1 ms left gives 1 s, and 1001 ms gives 2 s.
    return (until - nowMs + 999) / 1000;
}

}  // namespace ombrix::server
