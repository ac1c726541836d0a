// The parts of the login throttle that need neither a database nor a network: the backoff, the
// address key, the per-address buckets and the bounded check workers.

#include "server/http/address_buckets.h"
#include "server/http/check_workers.h"
#include "server/rules/client_address.h"
#include "server/rules/login_backoff.h"
#include "support/held_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ombrix::server {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LoginBackoff, WaitStartsAfterTheFreeFailuresAndDoublesUpToTheLongest)
{
    const BackoffPolicy policy;  // the defaults: 5 free, 1 s, 15 min
    struct Case
    {
        int failures;
        milliseconds wait;
    };
    // From the fifth failure on the wait is 1 s times 2 to the power of (failures - 5): 14
    // failures give 2^9 = 512 s, and 15 would give 1024 s but stop at 900. The row with a million
    // failures makes sure that the doubling cannot overflow.
    const Case cases[] = {
        {0, milliseconds(0)}, {4, milliseconds(0)}, {5, seconds(1)},    {6, seconds(2)},
        {7, seconds(4)},      {14, seconds(512)},   {15, seconds(900)}, {1'000'000, seconds(900)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackoffWait(policy, c.failures), c.wait) << c.failures;
    }
}

TEST(LoginBackoff, SecondsLeftAreRoundedUpAndEndWithTheWait)
{
    const BackoffPolicy policy{3, seconds(10), seconds(60)};
    struct Case
    {
        int failures;
        std::int64_t sinceLastMs;
        std::int64_t left;
    };
    // With three free failures the waits are 10 s, then 20 s, and so on. After 9,001 ms of the
    // first wait 999 ms are left, which round up to 1; after 10,000 ms nothing is left. Nine
    // failures would give 640 s and are held at 60.
    const Case cases[] = {
        {2, 0, 0},      {3, 0, 10},      {3, 1, 10}, {3, 9'001, 1},
        {3, 10'000, 0}, {4, 10'000, 10}, {9, 0, 60}, {9, 60'000, 0},
    };
    constexpr std::int64_t kLast = 1'700'000'000'000;
    for (const Case& c : cases) {
        EXPECT_EQ(BackoffSecondsLeft(policy, c.failures, kLast, kLast + c.sinceLastMs), c.left)
            << c.failures << " failures, " << c.sinceLastMs << " ms later";
    }
}

TEST(ClientAddressKey, IPv4AsItIsIPv6ByItsSlash64)
{
    // An IPv6 address keeps its first four groups, so all hosts of one /64 share a key. An IPv4
    // address mapped into IPv6 gets the same key as its plain form, and a zone such as %eth0 is
    // dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"127.0.0.1", "127.0.0.1"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"::ffff:198.51.100.9", "198.51.100.9"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::1", "::/64"},
        {"", ""},
    };
    for (const auto& [address, key] : cases) EXPECT_EQ(ClientAddressKey(address), key) << address;
}

TEST(AddressBuckets, EachAddressHasItsBurstThenOneCheckPerRefill)
{
    std::int64_t now = 1'700'000'000'000;
    // The clock reads now by reference, so now is declared first and outlives the buckets. Take
    // returns 0 when the check may go ahead and otherwise the seconds until the next one may.
    AddressBuckets buckets(3, seconds(2), [&now] { return now; });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buckets.Take("192.0.2.1"), 0) << i;
    EXPECT_EQ(buckets.Take("192.0.2.1"), 2);
    EXPECT_EQ(buckets.Take("192.0.2.2"), 0) << "another address has a bucket of its own";
    now += 1'000;
    // The refused call a second earlier took nothing and did not restart the refill: half of the 2
    // s has passed, so 1 s is left.
    EXPECT_EQ(buckets.Take("192.0.2.1"), 1);
    now += 1'000;
    EXPECT_EQ(buckets.Take("192.0.2.1"), 0);
    EXPECT_EQ(buckets.Take("192.0.2.1"), 2);
    // A minute is worth 30 refills at 2 s each, yet the burst of 3 is all that can be saved up.
    now += 60'000;  // refilled to the burst, never beyond
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buckets.Take("192.0.2.1"), 0) << i;
    EXPECT_GT(buckets.Take("192.0.2.1"), 0);
}

TEST(AddressBuckets, BurstZeroLimitsNothing)
{
    AddressBuckets buckets(0, seconds(1), [] { return std::int64_t{0}; });
    for (int i = 0; i < 100; ++i) ASSERT_EQ(buckets.Take("192.0.2.1"), 0);
    // A limiter that is switched off must not store addresses either, or it would grow for
    // nothing.
    EXPECT_EQ(buckets.tracked(), 0u);
}

TEST(AddressBuckets, FullBucketsAreForgotten)
{
    std::int64_t now = 0;
    AddressBuckets buckets(2, seconds(1), [&now] { return now; });
    for (int i = 0; i < 5000; ++i)
        buckets.Take("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    EXPECT_EQ(buckets.tracked(), 5000u);
    // Each bucket has one check missing and refills in 1 s, so after 10 s all of the first 5000
    // are full. A full bucket equals a new one and can be dropped without changing an answer.
    now += 10'000;
    for (int i = 0; i < 5000; ++i)
        buckets.Take("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    // If nothing were dropped, this would be exactly 10000. The bound is loose because the moment
    // of the cleanup is left to the class.
    EXPECT_LT(buckets.tracked(), 10000u);
}

using test::HeldJob;

TEST(CheckWorkers, AFullPoolRefusesAtOnce)
{
    struct Case
    {
        unsigned workers;
        unsigned queue;
    };
    for (const Case c : {Case{1, 0}, Case{1, 2}, Case{2, 1}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, queue " + std::to_string(c.queue));
        HeldJob held;  // outlives the workers that run its jobs
        CheckWorkers workers(c.workers, c.queue);
        // Every place, the kept ones too; the held jobs are released however the test ends.
        struct Releaser
        {
            HeldJob& job;
            // Locals are destroyed in reverse order, so this lets the jobs go before the workers
            // are destroyed, also when an ASSERT leaves the test early.
            ~Releaser() { job.Release(); }
        } releaser{held};
        // Each successful Reserve is followed by one Submit, which uses the reserved place.
        for (unsigned i = 0; i < c.workers + c.queue; ++i) {
            ASSERT_TRUE(workers.Reserve(true)) << i;
            workers.Submit(held.Job());
        }
        held.WaitStarted();
        EXPECT_FALSE(workers.Reserve());
        EXPECT_FALSE(workers.Reserve(true));
        // Counts waiting jobs as well as running ones, so it does not matter how many workers have
        // picked up a job by now.
        EXPECT_EQ(workers.inFlight(), c.workers + c.queue);
        held.Release();
        // Stop finishes the jobs handed over, so the held ones have to be released before it.
        workers.Stop();
        EXPECT_EQ(workers.inFlight(), 0u);
        EXPECT_FALSE(workers.Reserve()) << "a stopped pool takes nothing";
    }
}

// Checks that go first find places kept for them, and run before those that wait.
TEST(CheckWorkers, FirstJobsHaveKeptPlacesAndGoAhead)
{
    HeldJob held;  // outlives the workers that run its jobs
    // One worker and three queue places make four: the held job and notes 1 and 2 take three, and
    // the fourth is open only to Reserve(true).
    CheckWorkers workers(1, 3);
    struct Releaser
    {
        HeldJob& job;
        ~Releaser() { job.Release(); }
    } releaser{held};
    ASSERT_TRUE(workers.Reserve());
    workers.Submit(held.Job());
    held.WaitStarted();
    std::mutex mutex;
    std::vector<int> order;
    const auto note = [&](int n) {
        // n is copied because the returned job runs after this call has ended; mutex and order
        // belong to the test and are used by reference.
        return [&, n] {
            std::lock_guard lock(mutex);
            order.push_back(n);
        };
    };
    ASSERT_TRUE(workers.Reserve());
    workers.Submit(note(1));
    ASSERT_TRUE(workers.Reserve());
    workers.Submit(note(2));
    EXPECT_FALSE(workers.Reserve()) << "the last place is kept";
    ASSERT_TRUE(workers.Reserve(true));
    workers.Submit(note(3), true);
    EXPECT_FALSE(workers.Reserve(true)) << "full";
    held.Release();
    workers.Stop();
    // Read without the lock, since no job runs after Stop. Note 3 was submitted last but goes
    // first; 1 and 2 keep their order.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST(CheckWorkers, StopRunsEveryJobHandedOver)
{
    std::atomic<int> ran{0};
    CheckWorkers workers(1, 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(workers.Reserve());
        workers.Submit([&ran] { ++ran; });
    }
    workers.Stop();
    // Stop has to work through the queue; dropping what still waits would leave the count below
    // 10.
    EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace ombrix::server
