#include "core/net/probe_clock.h"

namespace ombrix::net {

ProbeClock& SteadyProbeClock()
{
    static ProbeClock clock(std::chrono::steady_clock::now);
    return clock;
}

}  // namespace ombrix::net
