// The login addresses are forgotten once unused for the retention period, at most once a day,
// on both engines; the clock is the test's own.

#include "server/storage/login_address_pruning.h"

#include "server/storage/database.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace ombrix::server {
namespace {

using testing::Engine;

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Some day in 2027, as milliseconds since 1970.
constexpr std::int64_t kToday = 20'821LL * kDayMs;

class LoginAddressPruningTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        const std::string location =
            testing::NewDatabaseLocation(GetParam(), dir_, "pruning.db", error);
        if (location.empty()) GTEST_SKIP() << error;
        auto opened = Database::Open(location, Database::Mode::Create);
        ASSERT_TRUE(opened) << opened.message();
        db_ = std::move(*opened);
        ASSERT_TRUE(db_->CreateSchema().ok());
        Account account;
        account.user = "demo";
        account.passwordHash = "h";
        ASSERT_TRUE(db_->Add<Account>(account).ok());
    }

    bool Known(const std::string& address)
    {
        const Result<bool> known = db_->IsKnownAddress("demo", address);
        EXPECT_TRUE(known.ok()) << known.message();
        return known.ok() && *known;
    }

    testing::TempDir dir_;
    std::unique_ptr<Database> db_;
};

TEST_P(LoginAddressPruningTest, AddressesUnusedForTheRetentionAreForgotten)
{
    const struct
    {
        const char* address;
        std::int64_t lastSuccess;
        bool kept;
    } cases[] = {
        {"192.0.2.1", kToday - 200 * kDayMs, false},
        {"192.0.2.2", kToday - 90 * kDayMs - 1, false},
        {"192.0.2.3", kToday - 90 * kDayMs, true},
        {"192.0.2.4", kToday - 89 * kDayMs, true},
        {"192.0.2.5", kToday, true},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(db_->RecordLoginSuccess("demo", c.address, c.lastSuccess).ok());
    // An address that logged in again recently is kept, whatever its first login.
    ASSERT_TRUE(db_->RecordLoginSuccess("demo", "192.0.2.6", kToday - 300 * kDayMs).ok());
    ASSERT_TRUE(db_->RecordLoginSuccess("demo", "192.0.2.6", kToday - kDayMs).ok());

    std::int64_t now = kToday;
    LoginAddressPruning pruning(*db_, {}, [&now] { return now; });
    const auto pruned = pruning.PruneIfDue();
    ASSERT_TRUE(pruned.has_value());
    ASSERT_TRUE(pruned->ok()) << pruned->message();
    EXPECT_EQ(**pruned, 2);
    for (const auto& c : cases) EXPECT_EQ(Known(c.address), c.kept) << c.address;
    EXPECT_TRUE(Known("192.0.2.6"));
}

TEST_P(LoginAddressPruningTest, PrunesAtMostOnceADayAndFollowsItsRetention)
{
    std::int64_t now = kToday;
    AddressRetention retention;
    retention.unused = std::chrono::days(30);
    LoginAddressPruning pruning(*db_, retention, [&now] { return now; });
    ASSERT_TRUE(db_->RecordLoginSuccess("demo", "192.0.2.1", kToday - 31 * kDayMs).ok());
    ASSERT_TRUE(
        db_->RecordLoginSuccess("demo", "192.0.2.2", kToday - 29 * kDayMs - kDayMs / 2).ok());

    const auto first = pruning.PruneIfDue();
    ASSERT_TRUE(first.has_value() && first->ok());
    EXPECT_EQ(**first, 1);
    EXPECT_FALSE(Known("192.0.2.1"));
    EXPECT_TRUE(Known("192.0.2.2"));

    // The next prunings: within a day of the last one nothing happens, although 192.0.2.2 is
    // past its 30 days then; a day after the last one it is due again.
    const struct
    {
        std::int64_t now;
        std::optional<std::int64_t> pruned;
        bool stillKnown;
    } steps[] = {
        {kToday + kDayMs / 2, std::nullopt, true},
        {kToday + kDayMs - 1, std::nullopt, true},
        {kToday + kDayMs, 1, false},
        {kToday + kDayMs + 1, std::nullopt, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now - kToday);
        now = step.now;
        const auto pruned = pruning.PruneIfDue();
        ASSERT_EQ(pruned.has_value(), step.pruned.has_value());
        if (pruned) {
            ASSERT_TRUE(pruned->ok()) << pruned->message();
            EXPECT_EQ(**pruned, *step.pruned);
        }
        EXPECT_EQ(Known("192.0.2.2"), step.stillKnown);
    }
}

// The serve process's pruning runs on a thread of its own from the start, and ends with it.
TEST_P(LoginAddressPruningTest, StartedPruningPrunesAtOnceOnItsOwnThread)
{
    ASSERT_TRUE(db_->RecordLoginSuccess("demo", "192.0.2.1", kToday - 91 * kDayMs).ok());
    ASSERT_TRUE(db_->RecordLoginSuccess("demo", "192.0.2.2", kToday).ok());
    std::atomic<int> asked{0};
    {
        LoginAddressPruning pruning(*db_, {}, [&asked] {
            ++asked;
            return kToday;
        });
        pruning.Start();
        // Bounded: the first pruning comes at once, the wait only ends a hung test.
        for (int i = 0; i < 3000 && Known("192.0.2.1"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(Known("192.0.2.1"));
    EXPECT_TRUE(Known("192.0.2.2"));
    EXPECT_GE(asked.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginAddressPruningTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
