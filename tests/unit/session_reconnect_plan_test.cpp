/*
 * Checks the wait before a reconnect try, worked out from nothing but the try's number and the
 * time since the drop, with no value meaning that trying ends.
 */
#include "core/session/reconnect_plan.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

using std::chrono::seconds;

struct PlanCase
{
    int attempt;
    seconds sinceDrop;
    std::optional<seconds> wait;
};

TEST(ReconnectPlan, WaitsDoubleToThirtySecondsWithinTenTriesAndFiveMinutes)
{
    // In the rows up to try 11 the time since the drop is the sum of the earlier waits: try 5
    // comes at 1 + 2 + 4 + 8 = 15 s. The limit includes the coming wait, so try 3 at 297 s fails:
    // 297 + 4 = 301.
    const PlanCase cases[] = {
        {1, seconds(0), seconds(1)},      {2, seconds(1), seconds(2)},
        {3, seconds(3), seconds(4)},      {4, seconds(7), seconds(8)},
        {5, seconds(15), seconds(16)},    {6, seconds(31), seconds(30)},
        {7, seconds(61), seconds(30)},    {10, seconds(151), seconds(30)},
        {11, seconds(181), std::nullopt},  // ten tries made
        {0, seconds(0), std::nullopt},     // tries count from 1
        {6, seconds(270), seconds(30)},    // starts exactly five minutes after the drop
        {6, seconds(271), std::nullopt},   // would start later than that
        {1, seconds(299), seconds(1)},    {1, seconds(300), std::nullopt},
        {3, seconds(297), std::nullopt},
    };
    for (const PlanCase& c : cases)
        EXPECT_EQ(ReconnectWait(c.attempt, c.sinceDrop), c.wait)
            << "attempt " << c.attempt << " after " << c.sinceDrop.count() << " s";
}

}  // namespace
}  // namespace ombrix::session
