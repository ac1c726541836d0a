// The client state's own behaviour: the catalogue shared between workers and windows, the
// start from user.dat, and the checks of the connect command that come before any dial.

#include "core/catalogue/data_scramble.h"
#include "core/common/messages.h"
#include "core/session/client_state.h"
#include "core/session/connect_step.h"
#include "core/session/startup.h"
#include "core/text/text_codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ombrix::session {
namespace {

catalogue::ServerList Servers(int count, int rtt)
{
    catalogue::ServerList servers;
    for (int i = 0; i < count; ++i)
        servers.push_back(
            {"line" + std::to_string(i), "10.0.0." + std::to_string(i + 1), "1", "3", rtt});
    return servers;
}

// Windows read while a worker rewrites the tables; every copy a reader gets is one whole table
// as some writer left it (all records of one round), never a mix.
TEST(Catalogue, ReadersSeeWholeTablesWhileAWorkerWrites)
{
    catalogue::Catalogue catalogue;
    constexpr int kRounds = 200;
    // Atomic because all three readers may set it at the same time; it goes from false to true and
    // is not reset.
    std::atomic<bool> mixed{false};
    std::atomic<int> done{0};
    std::thread writer([&] {
        // The round number doubles as the rtt of all eight records, so round 5 writes a table that
        // holds nothing but 5s. A reader that sees 5 next to 6 has caught a half-written table.
        for (int round = 1; round <= kRounds; ++round) {
            catalogue.SetTables(Servers(8, round), {{"10.0.0.1", round}});
            // The same round is written a second time through the other setter, so both ways of
            // replacing the servers run against the readers.
            catalogue.SetServers(Servers(8, round));
        }
        // The readers loop until they see this state, so it has to come after the last write.
        // Without it their loops would not end and the joins below would hang.
        catalogue.SetState(catalogue::kNetCheckComplete);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // A reader that gets going after the writer has finished makes no pass at all and
            // still counts as done. How much reading and writing overlap therefore depends on the
            // scheduler.
            while (catalogue.State() != catalogue::kNetCheckComplete) {
                const catalogue::ServerList copy = catalogue.Servers();
                // Before the first round the copy may be empty. front() is evaluated inside the
                // loop body alone, so an empty table is skipped rather than read out of bounds.
                for (const auto& record : copy)
                    if (record.rtt != copy.front().rtt) mixed = true;
                (void)catalogue.Addresses();
            }
            ++done;
        });
    writer.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(mixed);
    EXPECT_EQ(done, 3);
    // The last write wins: after 200 rounds the table left behind carries rtt 200.
    EXPECT_EQ(catalogue.Servers().front().rtt, kRounds);
}

TEST(Catalogue, WaitEndsOnCompleteAndOnFailed)
{
    // Both end states must release the waiter, and the wait must return which of the two it was.
    for (int final : {catalogue::kNetCheckComplete, catalogue::kNetCheckFailed}) {
        catalogue::Catalogue catalogue;
        // Set before the worker starts, so the wait can meet just three states: running, refresh
        // requested and the final one.
        catalogue.SetState(catalogue::kNetCheckRunning);
        std::thread worker([&] {
            // An intermediate state that must not end the wait. If it did, WaitUntilSettled would
            // return it and the comparison with the final state would fail.
            catalogue.SetState(catalogue::kNetCheckRefreshRequested);
            catalogue.SetState(final);
        });
        EXPECT_EQ(catalogue.WaitUntilSettled(), final);
        worker.join();
    }
}

// A worker that waits for a catalogue that never settles must still end when it is told to.
TEST(Catalogue, StoppedWaitReturnsTheStateItHas)
{
    catalogue::Catalogue catalogue;
    catalogue.SetState(catalogue::kNetCheckRunning);
    std::stop_source stop;
    // A plain int is enough, because each thread that writes it is joined before the value is
    // read.
    int seen = 0;
    std::thread waiter([&] { seen = catalogue.WaitUntilSettled(stop.get_token()); });
    // The request may arrive before the waiter has begun to wait or while it is blocked. Both
    // orders must end the wait, since no state change follows that could wake it.
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(seen, catalogue::kNetCheckRunning);

    // The catalogue is still in the running state from the first half. join() does not request a
    // stop, so this wait has to end through the state change, which shows that a wait given a
    // token still reports a settled state.
    std::jthread settled([&](std::stop_token token) { seen = catalogue.WaitUntilSettled(token); });
    catalogue.SetState(catalogue::kNetCheckComplete);
    settled.join();
    EXPECT_EQ(seen, catalogue::kNetCheckComplete);
}

// One refresh of the tables at a time, and none before the login's catalogue work is done.
TEST(Catalogue, OneRefreshAtATimeAfterTheCatalogueSettled)
{
    catalogue::Catalogue catalogue;
    catalogue.SetState(catalogue::kNetCheckRunning);
    // A refused claim must leave nothing behind, or the four claims further down would all fail as
    // well.
    EXPECT_FALSE(catalogue.TryBeginRefresh());
    catalogue.SetState(catalogue::kNetCheckComplete);
    std::atomic<int> granted{0};
    std::vector<std::thread> claimants;
    // Four threads race for one claim. Testing and taking it must be a single step, otherwise two
    // of them could both see it free and the sum would exceed 1.
    for (int i = 0; i < 4; ++i)
        claimants.emplace_back([&] { granted += catalogue.TryBeginRefresh() ? 1 : 0; });
    for (std::thread& claimant : claimants) claimant.join();
    EXPECT_EQ(granted, 1);
    EXPECT_TRUE(catalogue.Refreshing());
    // Gives the claim back. The state is still complete, so the next TryBeginRefresh succeeds
    // without another SetState.
    catalogue.EndRefresh();
    EXPECT_FALSE(catalogue.Refreshing());
    EXPECT_TRUE(catalogue.TryBeginRefresh());
}

TEST(Startup, UserFileGivesTheGamesTheLastLineAndTheLineChoice)
{
    struct Case
    {
        const char* name;
        const char* plain;  // nullptr: no user.dat
        int tier;
        bool fileRead;
        std::vector<std::string> games;
        std::string lineEntry;
        bool lineBoxEnabled;
        LineChoice lineChoice;
        LastLineRecord lastLine;
        // A missing file is a failure for tier 19 and passes silently for tier 3; the file's
        // absence is visible in fileRead either way.
        bool failure;
    };
    // Expected in the line box when the file has an address but no name. The box stays disabled
    // then and the choice stays NotReady, although the address is kept in lastLine.
    const std::string detecting(common::kDetectingLinesText);
    const Case cases[] = {
        {"missing, game tier", nullptr, 19, false, {}, "", false, LineChoice::NotReady, {}, true},
        {"missing, other tier", nullptr, 3, false, {}, "", false, LineChoice::NotReady, {}, false},
        {"last line",
         "B;A;C;#10.0.0.1;香港;",
         19,
         true,
         {"B", "A", "C"},
         "香港",
         true,
         LineChoice::FromLast,
         {"10.0.0.1", "香港"},
         false},
        {"six games, no name",
         "G;1;2;3;4;5;6;#10.0.0.2;;",
         3,
         true,
         {"G", "1", "2", "3", "4", "5", "6"},
         detecting,
         false,
         LineChoice::NotReady,
         {"10.0.0.2", ""},
         false},
        {"no line section", "A;#", 3, true, {"A"}, "", false, LineChoice::NotReady, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The text is converted to the code page first and scrambled second, which is the form
        // RestoreUserChoices has to undo. For a nullptr row nothing is written, so the path names
        // a file that does not exist.
        if (c.plain) dir.Write("user.dat", catalogue::XorWithKey(platform::Utf8ToAnsi(c.plain)));
        ClientState state;
        state.lineChoice = LineChoice::NotReady;  // as the main window sets it first
        const UserChoices choices = RestoreUserChoices(state, c.tier, dir.path() / "user.dat");
        EXPECT_EQ(choices.fileRead, c.fileRead);
        EXPECT_EQ(choices.games, c.games);
        EXPECT_EQ(choices.lineEntry, c.lineEntry);
        EXPECT_EQ(choices.lineBoxEnabled, c.lineBoxEnabled);
        EXPECT_EQ(state.lineChoice, c.lineChoice);
        EXPECT_EQ(state.lastLine, c.lastLine);
        // ASSERT rather than EXPECT, because the text is read through the optional right after and
        // it must not be empty there.
        ASSERT_EQ(choices.failure.has_value(), c.failure);
        if (c.failure) {
            EXPECT_EQ(choices.failure->text, "请选择游戏后加速！\n");
        }
    }
}

TEST(Startup, GameFileLoadsIntoTheStateOrLeavesItUnloaded)
{
    test::TempDir dir;
    ClientState state;
    // The state starts with a loaded list, so the failed load has something to invalidate:
    // gamesLoaded must go back to false instead of keeping its old value.
    state.games = {{"OLD", "旧", "1"}};
    state.gamesLoaded = true;
    const common::Status missing =
        LoadGames(state, common::kMainWindowGameFileMessage, dir.path() / "glist.dat");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().text, "程序文件G加载错误请重新下载程序！\n");
    EXPECT_FALSE(state.gamesLoaded);

    // The same path now exists, so the second load differs from the first in the file alone. Of
    // the fields WOW, WOW, MMO, 10 the third is not kept, and the old entry is replaced rather
    // than added to.
    dir.Write("glist.dat", catalogue::XorWithKey("WOW,WOW,MMO,10,"));
    ASSERT_TRUE(LoadGames(state, common::kMainWindowGameFileMessage, dir.path() / "glist.dat"));
    EXPECT_TRUE(state.gamesLoaded);
    EXPECT_EQ(state.games, (catalogue::GameList{{"WOW", "WOW", "10"}}));
}

// The connect command's checks that end before the dial: no dialer is needed for them.
TEST(ConnectCommand, ChecksBeforeTheDial)
{
    struct Case
    {
        const char* name;
        LineChoice lineChoice;
        int alreadyOnline;
        int expired;
        const char* line;
        int rtt;
        ConnectOutcome outcome;
        const char* box;  // nullptr: none
        const char* status;
        int questions;
    };
    const Case cases[] = {
        {"lines not ready", LineChoice::NotReady, 0, 0, "line0", 20, ConnectOutcome::NotReady,
         nullptr, "", 0},
        {"online elsewhere", LineChoice::FromList, 1, 0, "line0", 20, ConnectOutcome::AlreadyOnline,
         "您的账号已经登录了加速服务器，请联系在线客服！", "", 0},
        {"unknown line", LineChoice::FromList, 0, 0, "nowhere", 20, ConnectOutcome::UnknownLine,
         nullptr, "", 0},
        {"expired", LineChoice::FromList, 0, 1, "line0", 20, ConnectOutcome::Expired,
         "用户已经过期,请点击在线充值！", "用户已经过期，请购买服务！", 0},
        // The expiry is checked before the line is looked up: an empty or unknown box still
        // tells an expired account that it expired.
        {"expired, empty line box", LineChoice::FromList, 0, 1, "", 20, ConnectOutcome::Expired,
         "用户已经过期,请点击在线充值！", "用户已经过期，请购买服务！", 0},
        {"expired, unknown line", LineChoice::FromList, 0, 1, "nowhere", 20,
         ConnectOutcome::Expired, "用户已经过期,请点击在线充值！", "用户已经过期，请购买服务！", 0},
        {"expired flag 2: nothing", LineChoice::FromList, 0, 2, "line0", 20,
         ConnectOutcome::NotReady, nullptr, "", 0},
        {"249 ms asks, declined", LineChoice::FromList, 0, 0, "line0", 249,
         ConnectOutcome::SlowLineDeclined, nullptr, "", 1},
        {"1000 asks, declined", LineChoice::FromList, 0, 0, "line0", 1000,
         ConnectOutcome::SlowLineDeclined, nullptr, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientState state;
        // The table holds line0 and line1, so both "nowhere" and the empty name find no line.
        state.Catalogue().SetServers(Servers(2, c.rtt));
        state.lineChoice = c.lineChoice;
        state.login.alreadyOnline = c.alreadyOnline;
        state.login.expired = c.expired;
        int questions = 0;
        ConnectContext context;
        // Counts the questions and declines each one, so the 249 ms and 1000 ms rows end here
        // instead of reaching a dial.
        context.confirmSlowLine = [&questions] {
            ++questions;
            return false;
        };
        const ConnectReport report = RunConnectCommand(state, context, {c.line, ""});
        EXPECT_EQ(report.outcome, c.outcome);
        ASSERT_EQ(report.failure.has_value(), c.box != nullptr);
        if (c.box) {
            EXPECT_EQ(report.failure->text, c.box);
        }
        EXPECT_EQ(report.finalStatus, c.status);
        EXPECT_EQ(questions, c.questions);
    }
}

// The slow-line question comes above 248 ms. Lines that pass the check go on to the dial, which
// fails at once here: the system bus points at a socket that does not exist.
TEST(ConnectCommand, SlowLineQuestionStartsAbove248Ms)
{
    test::TempDir dir;
    // Must be in place before the dialer looks for the bus. The path lies in a fresh temporary
    // directory where nothing creates it, so the outcome does not depend on the machine running
    // the test.
    test::ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.File("no-bus")};
    struct Case
    {
        int rtt;
        bool answer;
        int questions;
        ConnectOutcome outcome;
    };
    const Case cases[] = {
        {247, false, 0, ConnectOutcome::Failed},           {248, false, 0, ConnectOutcome::Failed},
        {249, false, 1, ConnectOutcome::SlowLineDeclined}, {249, true, 1, ConnectOutcome::Failed},
        {250, false, 1, ConnectOutcome::SlowLineDeclined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtt);
        ClientState state;
        state.Catalogue().SetServers(Servers(1, c.rtt));
        state.lineChoice = LineChoice::FromList;
        int questions = 0;
        // Declared before the context that points to it, so it outlives that pointer. Each case
        // gets its own dialer and inherits nothing from the previous dial.
        net::CRasTunrel dialer;
        ConnectContext context;
        context.dialer = &dialer;
        // At 247 and 248 the answer is set to decline, yet the expected outcome is a failed dial:
        // that shows the question was not asked at all. At 249 the answer decides between a
        // decline and the dial.
        context.confirmSlowLine = [&questions, &c] {
            ++questions;
            return c.answer;
        };
        const ConnectReport report = RunConnectCommand(state, context, {"line0", ""});
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(report.outcome, c.outcome);
        // A report of a failed dial still names the address that was tried; line0 is 10.0.0.1.
        if (c.outcome == ConnectOutcome::Failed) {
            EXPECT_EQ(report.lineAddress, "10.0.0.1");
        }
    }
}

}  // namespace
}  // namespace ombrix::session
