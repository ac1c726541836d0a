#include "server/http/identity_check.h"
#include "server/running_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using testing::PostForm;

class ConcurrentChecks : public ::testing::TestWithParam<testing::Engine>
{
};

TEST_P(ConcurrentChecks, EveryClientGetsItsOwnAnswer)
{
    testing::RunningService service(true, GetParam());
    OMBRIX_REQUIRE_SERVICE(service);

    struct Request
    {
        const char* body;
        const char* replyPrefix;
    };
    const Request requests[] = {
        {"userId=demo&userPasswd=demo123&ver=5.5.0.1", "00000002099-12-31#Y88.00#0#19#1#"},
        {"userId=vip&userPasswd=vip123&ver=5.5", "00000102099-12-31#Y35.50#1#3#2#"},
        {"userId=demo&userPasswd=nope", "0000100"},
        {"userId=locked&userPasswd=locked123", "0000200"},
        {"userId=nosvc&userPasswd=nosvc123", "00000002099-12-31#Y0.00#0#-1#-1##"},
    };
    // One request first, so that cpp-httplib builds its lazily created statics (request-line
    // regex and the like) before the threads start; ThreadSanitizer cannot see the guards of
    // those statics inside the uninstrumented library and would report their first use.
    {
        auto client = service.Client();
        ASSERT_EQ(PostForm(client, "/newip/Checktheuseridentity.asp", requests[0].body).status,
                  200);
    }

    constexpr int kThreads = 8;
    constexpr int kRequestsPerThread = 5;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto client = service.Client();
            for (int i = 0; i < kRequestsPerThread; ++i) {
                const Request& request = requests[(t + i) % std::size(requests)];
                const auto answer =
                    PostForm(client, "/newip/Checktheuseridentity.asp", request.body);
                if (answer.status == 200 && answer.body.rfind(request.replyPrefix, 0) == 0) {
                    ++right;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right.load(), kThreads * kRequestsPerThread);
}

// Checks of one account from addresses that never logged in to it, all started at once through
// the identity check itself (the HTTP clients of this process all come from one address).
class RacingChecks
{
public:
    struct Outcome
    {
        int answered = 0;
        int accepted = 0;
        int rejected = 0;
        int throttled = 0;
    };

    // threads × rounds checks of user with password; every check from an address of its own.
    static Outcome Run(Database& db, const char* user, const char* password, std::int64_t nowMs,
                       int threads, int rounds)
    {
        std::atomic<int> answered{0}, accepted{0}, rejected{0}, throttled{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                ++ready;
                while (ready.load() < threads) std::this_thread::yield();
                for (int round = 0; round < rounds; ++round) {
                    const std::string address =
                        "198.51." + std::to_string(round) + "." + std::to_string(t);
                    const IdentityAnswer answer = CheckIdentity(db, {user, password, "5.5.0.1"},
                                                                "2026-01-01", {address, nowMs, {}});
                    if (!answer.ok) continue;
                    ++answered;
                    if (answer.retryAfter > 0) {
                        ++throttled;
                    } else if (answer.reply == "0000100") {
                        ++rejected;
                    } else if (answer.reply.rfind("0000000", 0) == 0) {
                        ++accepted;
                    }
                }
            });
        }
        for (auto& worker : workers) worker.join();
        return {answered.load(), accepted.load(), rejected.load(), throttled.load()};
    }
};

constexpr std::int64_t kNowMs = 1'700'000'000'000;

// No failure exists, so nothing may hold a right password back, however many checks race.
TEST_P(ConcurrentChecks, RightPasswordsRacingFromNewAddressesAllGoAhead)
{
    testing::RunningService service(true, GetParam());
    OMBRIX_REQUIRE_SERVICE(service);
    const auto outcome = RacingChecks::Run(service.admin(), "demo", "demo123", kNowMs, 16, 3);
    EXPECT_EQ(outcome.answered, 48);
    EXPECT_EQ(outcome.accepted, 48);
    EXPECT_EQ(outcome.throttled, 0);
    const auto failures = service.admin().GetLoginFailures("demo");
    ASSERT_TRUE(failures.ok()) << failures.message();
    EXPECT_EQ(failures->count, 0);
}

// Below the free failures every wrong check goes ahead and is counted once; past them, with the
// wait over, only one of the racing checks is let through and the others wait for it.
TEST_P(ConcurrentChecks, WrongPasswordsAreCountedOnceAndPastTheFreeOnesGoAheadOneAtATime)
{
    testing::RunningService service(true, GetParam());
    OMBRIX_REQUIRE_SERVICE(service);
    Database& db = service.admin();
    const auto below = RacingChecks::Run(db, "demo", "wrong", kNowMs, 4, 1);
    EXPECT_EQ(below.rejected, 4);
    EXPECT_EQ(below.throttled, 0);
    auto failures = db.GetLoginFailures("demo");
    ASSERT_TRUE(failures.ok()) << failures.message();
    EXPECT_EQ(failures->count, 4);

    ASSERT_TRUE(db.CountLoginFailure("demo", kNowMs).ok());
    const std::int64_t waitOver = kNowMs + 60'000;
    const auto past = RacingChecks::Run(db, "demo", "wrong", waitOver, 8, 1);
    EXPECT_EQ(past.answered, 8);
    EXPECT_EQ(past.rejected, 1);
    EXPECT_EQ(past.throttled, 7);
    failures = db.GetLoginFailures("demo");
    ASSERT_TRUE(failures.ok()) << failures.message();
    EXPECT_EQ(failures->count, 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentChecks, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
