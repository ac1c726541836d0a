/*
 * Supplies one steady clock for the whole process, created on the first call and shared
 * afterwards.
 */
#include "core/net/probe_clock.h"

namespace ombrix::net {
namespace {

class SteadyClock final : public ProbeClock
{
public:
    time_point Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

ProbeClock& SteadyProbeClock()
{
    static SteadyClock clock;
    return clock;
}

}  // namespace ombrix::net
