// The login throttle through HTTP: the wait after failed checks of an account (429 with
// Retry-After, counted in the database), the addresses that logged in before, the unlock
// command, the bucket of checks per address and the bounded check workers (503). The clock is
// the test's own, so no test waits for the backoff to pass.

#include "server/admin/admin_commands.h"
#include "server/admin/command_options.h"
#include "server/http/identity_check.h"
#include "server/running_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";
constexpr const char* kRejected = "0000100";
constexpr const char* kAcceptedPrefix = "00000002099-12-31#Y88.00#";  // demo's reply
// Milliseconds, as are all steps of the test's clock.
constexpr std::int64_t kStart = 1'700'000'000'000;

using Checked = testing::HttpAnswer;

// The identity check's form for `user` and `password`.
Checked Check(httplib::Client& client, const std::string& user, const std::string& password)
{
    return testing::PostForm(client, kCheckPath, "userId=" + user + "&userPasswd=" + password);
}

// Runs an admin command inside the test process and keeps its exit code; the output is dropped.
int RunAdmin(const std::vector<std::string>& args)
{
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    return RunCommandLine(args, in, out, err);
}

class LoginThrottle : public ::testing::TestWithParam<testing::Engine>
{
protected:
    // The defaults, on the test's clock, without the bucket per address.
    CheckLimits Limits()
    {
        CheckLimits limits;
        // The clients here share one loopback address, and a bucket would also answer 429; with it
        // off, a 429 can come only from the account's backoff.
        limits.addressBurst = 0;
        limits.now = [this] { return now_.load(); };
        return limits;
    }

    // Reads the count from the database, where the service keeps it. The -1 after a failed read
    // equals no real count.
    int Failures(testing::RunningService& service, const std::string& user)
    {
        const auto failures = service.admin().GetLoginFailures(user);
        EXPECT_TRUE(failures.ok()) << failures.message();
        return failures ? failures->count : -1;
    }

    // Atomic because the service's threads read it while the test moves it on. The fixture
    // outlives the service that each test body creates.
    std::atomic<std::int64_t> now_{kStart};
};

TEST_P(LoginThrottle, FailuresMakeTheNextCheckWaitAndAreCountedInTheDatabase)
{
    testing::RunningService service(true, GetParam(), {}, Limits());
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    for (int i = 1; i <= 5; ++i) {
        const Checked checked = Check(client, "demo", "wrong");
        EXPECT_EQ(checked.status, 200);
        EXPECT_EQ(checked.body, kRejected);
        EXPECT_EQ(Failures(service, "demo"), i);
    }
    struct Step
    {
        std::int64_t laterMs;
        const char* password;
        int status;
        const char* retryAfter;
        int failuresAfter;
    };
    // Each time is counted from the step before. The fifth failure starts a wait of 1 s: at 999 ms
    // the 1 ms left still rounds up to 1, and one more millisecond ends it. The sixth failure
    // doubles the wait to 2 s; after 1,500 ms 500 ms are left, again shown as 1. Refused checks
    // neither add a failure nor restart the wait, or the third step would still get 429.
    const Step steps[] = {
        {0, "demo123", 429, "1", 5},  // even the right password waits
        {999, "wrong", 429, "1", 5},
        {1, "wrong", 200, "", 6},  // the wait is over: checked, and it doubles
        {0, "wrong", 429, "2", 6},
        {1'500, "demo123", 429, "1", 6},
        {500, "demo123", 200, "", 0},  // a success clears the count
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.password) + " after " + std::to_string(step.laterMs) + " ms");
        now_ += step.laterMs;
        const Checked checked = Check(client, "demo", step.password);
        EXPECT_EQ(checked.status, step.status) << checked.body;
        EXPECT_EQ(checked.retryAfter, step.retryAfter);
        EXPECT_EQ(Failures(service, "demo"), step.failuresAfter);
    }
    EXPECT_EQ(Check(client, "vip", "vip123").status, 200) << "other accounts never waited";
}

// Whether a name belongs to an account must not show: a name that no account has fails, waits
// and is told to retry exactly as an account with a wrong password is, and no account appears.
TEST_P(LoginThrottle, KnownAndUnknownNamesAreAnsweredAlike)
{
    testing::RunningService service(true, GetParam(), {}, Limits());
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    const auto answers = [&](const std::string& user) {
        std::vector<std::string> seen;
        for (int i = 0; i < 7; ++i) {
            const Checked checked = Check(client, user, "wrong");
            seen.push_back(std::to_string(checked.status) + " " + checked.body + " " +
                           checked.retryAfter);
        }
        now_ += 1'000;
        const Checked later = Check(client, user, "wrong");
        seen.push_back(std::to_string(later.status) + " " + later.retryAfter);
        seen.push_back(std::to_string(Check(client, user, "wrong").status));
        return seen;
    };
    const std::vector<std::string> known = answers("demo");
    const std::vector<std::string> unknown = answers("nobody");
    EXPECT_EQ(unknown, known);
    ASSERT_EQ(known.size(), 9u);
    EXPECT_EQ(known[4], std::string("200 ") + kRejected + " ");
    EXPECT_EQ(known[5].substr(0, 4), "429 ");
    EXPECT_EQ(known[7], "200 ");
    EXPECT_EQ(service.admin().Find<Account>("nobody").status(), DbStatus::NotFound);
    const auto counted = service.admin().GetLoginFailures("nobody", LoginName::Unknown);
    ASSERT_TRUE(counted.ok()) << counted.message();
    EXPECT_EQ(counted->count, 6);
}

TEST_P(LoginThrottle, AnAddressThatLoggedInBeforeIsNotMadeToWait)
{
    testing::RunningService service(true, GetParam(), {}, Limits());
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    // This success is what makes the loopback address known for demo; without it the sixth wrong
    // password below would get 429.
    ASSERT_EQ(Check(client, "demo", "demo123").body.rfind(kAcceptedPrefix, 0), 0u);
    for (int i = 0; i < 8; ++i) {
        const Checked checked = Check(client, "demo", "wrong");
        EXPECT_EQ(checked.status, 200) << i;
        EXPECT_EQ(checked.body, kRejected) << i;
    }
    // The failures are counted although this address never waits, so they still hold back other
    // addresses.
    EXPECT_EQ(Failures(service, "demo"), 8);
    // Another address waits meanwhile; the known one still logs in.
    const IdentityRequest right{"demo", "demo123", "5.5.0.1"};
    // Called directly, because the HTTP client cannot come from another address. Eight failures
    // mean a wait of 8 s by the default policy.
    const IdentityAnswer other =
        CheckIdentity(service.admin(), right, "2026-01-01", {"198.51.100.7", now_.load(), {}});
    // Being told to wait is a regular answer: ok stays true and retryAfter carries the seconds.
    ASSERT_TRUE(other.ok) << other.error;
    EXPECT_GT(other.retryAfter, 0);
    const Checked known = Check(client, "demo", "demo123");
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.body.rfind(kAcceptedPrefix, 0), 0u) << known.body;
    EXPECT_EQ(Failures(service, "demo"), 0);
}

TEST_P(LoginThrottle, UnlockClearsTheAccountsFailures)
{
    testing::RunningService service(true, GetParam(), {}, Limits());
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    // The first five are checked and counted, the other four get 429.
    for (int i = 0; i < 9; ++i) Check(client, "demo", "wrong");
    ASSERT_EQ(Check(client, "demo", "demo123").status, 429);
    ASSERT_EQ(Failures(service, "demo"), 5) << "refused checks are not counted";
    // The command works on the same database as the running service and takes effect without a
    // restart. The capitals and the trailing space still have to find demo.
    EXPECT_EQ(RunAdmin({"account", "unlock", "--db", service.dbPath(), "--user", "DEMO "}),
              kExitOk);
    EXPECT_EQ(Failures(service, "demo"), 0);
    const Checked checked = Check(client, "demo", "demo123");
    EXPECT_EQ(checked.status, 200);
    EXPECT_EQ(checked.body.rfind(kAcceptedPrefix, 0), 0u) << checked.body;
    EXPECT_EQ(RunAdmin({"account", "unlock", "--db", service.dbPath(), "--user", "nobody"}),
              kExitFailed);
}

TEST_P(LoginThrottle, EachAddressHasABucketOfChecks)
{
    CheckLimits limits = Limits();
    limits.addressBurst = 3;
    limits.addressRefill = std::chrono::seconds(60);
    testing::RunningService service(true, GetParam(), {}, limits);
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    // Right passwords leave no failures behind, so the 429 that follows can come only from the
    // bucket.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Check(client, "vip", "vip123").status, 200) << i;
    const Checked refused = Check(client, "vip", "wrong");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.retryAfter, "60");
    EXPECT_EQ(Failures(service, "vip"), 0) << "refused before the account was looked at";
    EXPECT_EQ(testing::Get(client, "/rssnew.html").status, 200) << "pages are not limited";
    // One refill interval brings back exactly one check.
    now_ += 60'000;
    EXPECT_EQ(Check(client, "vip", "vip123").status, 200);
}

// One check worker and no queue: while a check holds the worker (its count waits for a write
// lock held elsewhere), every other check is refused at once with 503.
TEST_P(LoginThrottle, AFullCheckPoolAnswers503AtOnce)
{
    CheckLimits limits = Limits();
    limits.hashWorkers = 1;
    // With no queue the single worker is the only place, so one check in progress fills the pool.
    limits.hashQueue = 0;
    testing::RunningService service(true, GetParam(), {}, limits);
    OMBRIX_REQUIRE_SERVICE(service);
    std::atomic<int> heldStatus{0};
    std::atomic<bool> heldDone{false};
    int refused = 0;
    {
        testing::HeldWriteLock lock(service.dbPath(), "demo");
        ASSERT_TRUE(lock.held());
        // From here to the join there is no ASSERT: leaving the scope with the thread still
        // joinable would end the whole process.
        std::thread holder([&] {
            auto client = service.Client();
            heldStatus = Check(client, "demo", "wrong").status;
            heldDone = true;
        });
        auto client = service.Client();
        // Stops at the first 503, or once the holder is done and nothing occupies the worker any
        // more.
        for (int i = 0; i < 1000 && refused == 0 && !heldDone; ++i) {
            if (Check(client, "nosvc", "wrong").status == 503) ++refused;
        }
        // The lock is still in scope here, so the holder's check must come to an end without
        // waiting for the lock's destructor.
        holder.join();
    }
    // Either side may reach the worker first. If one of the probes has it, the holder's own check
    // is the one refused.
    EXPECT_TRUE(refused > 0 || heldStatus == 503);
    auto client = service.Client();
    // Uses vip because the wrong passwords above went to demo and nosvc, so no backoff can get in
    // the way.
    EXPECT_EQ(Check(client, "vip", "vip123").status, 200) << "the worker is free again";
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginThrottle, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
