#pragma once
// The time source of the echo probes. The real one is the monotonic clock; tests put in a
// clock of their own so the probe's rules can be checked without waiting.

#include <chrono>

namespace ombrix::net {

class ProbeClock
{
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~ProbeClock() = default;
    virtual time_point Now() = 0;
};

// The monotonic clock (nanosecond resolution on Linux).
ProbeClock& SteadyProbeClock();

}  // namespace ombrix::net
