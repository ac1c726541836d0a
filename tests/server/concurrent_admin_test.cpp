/*
 * Races administration commands against each other inside one process, calling RunCommandLine with
 * string streams, and then reads the database directly to see what was stored. Each test starts
 * from a database holding one account and one line, on the engine given as its parameter. RunRound
 * releases the commands of a round together and joins them before anything is read back. Values
 * are derived from the round number, so a value left over from an earlier round shows up as a lost
 * change.
 */
#include "core/common/release_statement.h"
#include "server/admin/admin_commands.h"
#include "server/rules/signing_key.h"
#include "server/storage/database.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using Args = std::vector<std::string>;

struct CommandResult
{
    // Stays -1 until a command has returned, so a slot in RunRound that was never filled cannot
    // pass for success.
    int code = -1;
    std::string err;
};

CommandResult RunAdmin(const Args& args, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunCommandLine(args, in, out, err);
    return {code, err.str()};
}

// Admin commands started at the same moment, each changing other fields of one record, as
// operators at two terminals would: every change must survive, and every command that says it
// succeeded must have written its change.
class ConcurrentAdminTest : public ::testing::TestWithParam<testing::Engine>
{
protected:
    void SetUp() override
    {
        std::string reason;
        db_ = testing::NewDatabaseLocation(GetParam(), dir_, "admin.db", reason);
        // An empty location means the engine has no database to offer here; skipping in SetUp also
        // keeps the test body from running.
        if (db_.empty()) GTEST_SKIP() << reason;
        ASSERT_EQ(RunAdmin({"init", "--db", db_}).code, 0);
        ASSERT_EQ(RunAdmin({"account", "add", "--db", db_, "--user", "racer"}, "racer123\n").code,
                  0);
        ASSERT_EQ(
            RunAdmin({"line", "add", "--db", db_, "--name", "竞速线路", "--address", "127.0.0.9"})
                .code,
            0);
    }

    // Runs the commands of one round at once; false when one of them failed.
    static bool RunRound(const std::vector<Args>& commands)
    {
        // The count must equal the number of threads: each one counts down and waits, and no
        // command starts until the last has arrived. With fewer threads than the count, they would
        // wait forever.
        std::latch start(static_cast<std::ptrdiff_t>(commands.size()));
        // Sized before the threads start. Each thread writes only its own element, so no lock is
        // needed, but the vector must not be resized while they run.
        std::vector<CommandResult> results(commands.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; the references
            // stay valid because the threads are joined before this function returns.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] = RunAdmin(commands[i]);
            });
        }
        for (auto& thread : threads) thread.join();
        bool all = true;
        for (const auto& result : results) {
            // Reports each failed command with its error text and goes on, so one failure does not
            // hide another in the same round.
            EXPECT_EQ(result.code, 0) << result.err;
            all = all && result.code == 0;
        }
        return all;
    }

    testing::TempDir dir_;
    std::string db_;
};

// Must stay at 31 or below, because the round number is also used as a day in January.
constexpr int kRounds = 12;

TEST_P(ConcurrentAdminTest, AccountSetKeepsEveryConcurrentChange)
{
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string n = std::to_string(round);
        // Pads to two digits: round 3 gives 2031-01-03, round 12 gives 2031-01-12.
        const std::string day = (round < 10 ? "0" : "") + n;
        ASSERT_TRUE(RunRound({
            {"account", "set", "--db", db_, "--user", "racer", "--balance", n + ".00"},
            {"account", "set", "--db", db_, "--user", "racer", "--validity", "2031-01-" + day},
            {"account", "set", "--db", db_, "--user", "racer", "--group", n},
            {"account", "set", "--db", db_, "--user", "racer", "--service", "S" + n},
        }));
        const auto db = Database::Open(db_, Database::Mode::Existing);
        ASSERT_TRUE(db) << db.message();
        const auto found = (*db)->Find<Account>("racer");
        ASSERT_TRUE(found.ok());
        const Account& account = *found;
        // Each of the four commands owns one field here. If one of them wrote back a whole record
        // read before another's change, that other field would still hold its old value. A round
        // counts once, however many fields are wrong.
        if (account.balance != n + ".00" || account.validity != "2031-01-" + day ||
            account.group != round || account.service != "S" + n) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a change, of " << kRounds;
}

TEST_P(ConcurrentAdminTest, LineSetKeepsEveryConcurrentChange)
{
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_TRUE(RunRound({
            {"line", "set", "--db", db_, "--name", "竞速线路", "--address", "127.0.0." + n},
            {"line", "set", "--db", db_, "--name", "竞速线路", "--kind", n},
            {"line", "set", "--db", db_, "--name", "竞速线路", "--rtt", n},
            {"line", "set", "--db", db_, "--name", "竞速线路", "--groups", n},
        }));
        const auto db = Database::Open(db_, Database::Mode::Existing);
        ASSERT_TRUE(db) << db.message();
        const auto found = (*db)->Find<Line>("竞速线路");
        ASSERT_TRUE(found.ok());
        const Line& line = *found;
        if (line.address != "127.0.0." + n || line.kind != round || line.rtt != round ||
            line.groups != n) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a change, of " << kRounds;
}

// A new release version and a new updater at once: whichever comes last, the stored updater's
// statement names the release version stored and the bytes stored.
TEST_P(ConcurrentAdminTest, ReleaseStatementNamesTheStoredReleaseWhateverComesFirst)
{
    // Stores a version before the race, so that in round 1 the updater command meets an existing
    // release even if it runs first. 5.0 differs from each 5.n the rounds set.
    ASSERT_EQ(RunAdmin({"release", "set", "--db", db_, "--version", "5.0"}).code, 0);
    int wrong = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string n = std::to_string(round);
        // Each round has its own file and its own bytes, so a statement left from the round before
        // carries the wrong digest as well as the wrong version.
        const std::string file = dir_.File("update-" + n + ".exe");
        testing::WriteFileBytes(file, "MZ updater " + n);
        ASSERT_TRUE(RunRound({
            {"release", "set", "--db", db_, "--version", "5." + n},
            {"release", "updater", "--db", db_, "--file", file},
        }));
        const auto db = Database::Open(db_, Database::Mode::Existing);
        ASSERT_TRUE(db) << db.message();
        const auto release = (*db)->GetRelease();
        const auto updater = (*db)->GetUpdater();
        ASSERT_TRUE(release.ok() && updater.ok());
        const auto statement = common::ParseStatementFile(updater->signature);
        ASSERT_TRUE(statement);
        // The digest is taken from the stored content, not from the file, so the statement is held
        // against what the database really contains.
        if (release->version != "5." + n || statement->statement.version != release->version ||
            updater->content != "MZ updater " + n ||
            statement->statement.sha256 != Sha256Hex(updater->content)) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "rounds whose statement names another release, of " << kRounds;
}

// A change that cannot have the database within the bounded wait says so and changes nothing;
// once the other writer is done, the same change goes through.
TEST_P(ConcurrentAdminTest, AChangeThatStaysBlockedIsReportedAndNotMade)
{
    const Args change = {"account", "set", "--db", db_, "--user", "racer", "--balance", "7.00"};
    {
        // The lock lasts until the end of this block, so the command inside meets a held database
        // and the read and the repeated command after it do not.
        testing::HeldWriteLock lock(db_, "racer");
        ASSERT_TRUE(lock.held());
        const auto blocked = RunAdmin(change);
        EXPECT_EQ(blocked.code, 1);
        EXPECT_NE(blocked.err.find("busy"), std::string::npos) << blocked.err;
    }
    {
        const auto db = Database::Open(db_, Database::Mode::Existing);
        ASSERT_TRUE(db) << db.message();
        const auto found = (*db)->Find<Account>("racer");
        ASSERT_TRUE(found.ok());
        // The account was added without a balance, so 0.00 shows that the blocked 7.00 was not
        // written.
        EXPECT_EQ(found->balance, "0.00");
    }
    EXPECT_EQ(RunAdmin(change).code, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentAdminTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
