// The main window's elapsed-time clock without the window.

#include "core/session/elapsed_clock.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

// The text after so many ticks, across the minute, the hour and the day.
TEST(ElapsedClock, CountsUpAndWrapsAfterADay)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "00:00:00"},     {1, "00:00:01"},     {59, "00:00:59"},
        {60, "00:01:00"},    {3599, "00:59:59"},  {3600, "01:00:00"},
        {86399, "23:59:59"}, {86400, "00:00:00"}, {86401, "00:00:01"},
    };
    for (const auto& [ticks, text] : cases) EXPECT_EQ(ElapsedClock::AfterTicks(ticks).Text(), text);
}

}  // namespace
}  // namespace ombrix::session
