/*
 * Checks that a wait on a StopFlag ends with true once the flag is raised and with false at the
 * deadline. A table covers one thread with the flag raised, lowered or left alone; two further
 * tests raise it across threads. Their deadlines are an hour away, so a missed wake-up shows as a
 * hanging test.
 */
#include "core/platform/stop_flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace ombrix::platform {
namespace {

using std::chrono::steady_clock;

struct WaitCase
{
    const char* name;
    bool raiseFirst;
    bool lowerAfter;
    int deadlineMs;  // from now; negative: already passed
    // Both the result of the wait and the state of the flag after it: waiting does not lower a
    // raised flag.
    bool expected;
};

class StopFlagWait : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(StopFlagWait, EndsRaisedOrAtTheDeadline)
{
    const WaitCase& c = GetParam();
    StopFlag flag;
    if (c.raiseFirst) flag.Raise();
    if (c.lowerAfter) flag.Lower();
    EXPECT_EQ(flag.WaitUntil(steady_clock::now() + std::chrono::milliseconds(c.deadlineMs)),
              c.expected);
    EXPECT_EQ(flag.Raised(), c.expected);
}

// A raised flag wins over a deadline that has passed. The last deadline lies about 23 days back
// (2,000,000 s), which on a machine started since then falls before the zero of the steady clock;
// the number still fits an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopFlagWait,
    ::testing::Values(WaitCase{"lowered_deadline_passed", false, false, -1000, false},
                      WaitCase{"lowered_short_deadline", false, false, 20, false},
                      WaitCase{"raised_deadline_passed", true, false, -1000, true},
                      WaitCase{"raised_before_a_long_wait", true, false, 3'600'000, true},
                      WaitCase{"raised_then_lowered", true, true, 20, false},
                      WaitCase{"deadline_before_the_clock_began", false, false, -2'000'000'000,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StopFlag, RaiseFromAnotherThreadEndsAWaitOfAnHour)
{
    StopFlag flag;
    std::thread raiser([&flag] {
        // Gives the main thread time to be waiting already; the result is true in either order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag.Raise();
    });
    EXPECT_TRUE(flag.WaitUntil(steady_clock::now() + std::chrono::hours(1)));
    raiser.join();
}

TEST(StopFlag, EveryWaiterIsWoken)
{
    StopFlag flag;
    constexpr int kWaiters = 4;
    std::atomic<int> woken{0};
    std::thread waiters[kWaiters];
    for (auto& waiter : waiters)
        waiter = std::thread([&] {
            if (flag.WaitUntil(steady_clock::now() + std::chrono::hours(1))) ++woken;
        });
    // Some threads may not have reached their wait yet. The flag stays raised, so latecomers
    // return at once and the count does not depend on timing.
    flag.Raise();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken.load(), kWaiters);
}

}  // namespace
}  // namespace ombrix::platform
