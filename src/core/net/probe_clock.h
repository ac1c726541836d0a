#pragma once
// The time source of the echo probes: a function that reads a clock, as every injected clock of
// the program is. The real one is the monotonic clock; tests put in a clock of their own so the
// probe's rules can be checked without waiting.

#include <chrono>
#include <functional>
#include <utility>

namespace ombrix::net {

class ProbeClock
{
public:
    using time_point = std::chrono::steady_clock::time_point;
    using Read = std::function<time_point()>;

    explicit ProbeClock(Read read) : read_(std::move(read)) {}
    ProbeClock(const ProbeClock&) = delete;
    ProbeClock& operator=(const ProbeClock&) = delete;

    time_point Now() const { return read_(); }

private:
    Read read_;
};

// The monotonic clock (nanosecond resolution on Linux).
ProbeClock& SteadyProbeClock();

}  // namespace ombrix::net
