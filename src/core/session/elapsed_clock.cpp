/*
 * Splits a count of one-second ticks into clock fields and prints them with two digits each.
 */
#include "core/session/elapsed_clock.h"

#include <cstdio>

namespace ombrix::session {

ElapsedClock ElapsedClock::AfterTicks(std::uint64_t ticks)
{
    ElapsedClock clock;
    // 90061 ticks give 1 second, 1501 % 60 = 1 minute and 25 % 24 = 1 hour.
    clock.seconds = static_cast<int>(ticks % 60);
    clock.minutes = static_cast<int>(ticks / 60 % 60);
    clock.hours = static_cast<int>(ticks / 3600 % 24);
    return clock;
}

std::string ElapsedClock::Text() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

}  // namespace ombrix::session
