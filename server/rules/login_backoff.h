#pragma once
// The wait that failed account checks impose on the next one: none for the first few failures,
// then a first wait that doubles with each further failure up to a longest wait.

#include <chrono>
#include <cstdint>

namespace ombrix::server {

struct BackoffPolicy
{
    int freeFailures = 5;  // failures since the last success that cost no wait
    std::chrono::seconds first{1};
    std::chrono::seconds longest{15 * 60};
};

// The wait after `failures` failures, counted from the last one.
std::chrono::milliseconds BackoffWait(const BackoffPolicy& policy, int failures);

// Whole seconds (rounded up) until the next check may go ahead; 0 when it may now. Times are
// milliseconds on the same clock.
std::int64_t BackoffSecondsLeft(const BackoffPolicy& policy, int failures,
                                std::int64_t lastFailureMs, std::int64_t nowMs);

}  // namespace ombrix::server
