/*
 * Drives the connection keeper through drops, failed tries, sleep and user disconnects without a
 * network or real waiting. The fixture feeds watch events into the keeper, which answers through
 * FakeHost; the fake records each request and plays the dial result straight back into the keeper.
 * Time is a field of the fake, moved by the dials, by RunTimers or by a test, so expected waits
 * are exact. Make must run before any event, because it builds the keeper, links it with the fake
 * and starts it on a line.
 */
#include "core/platform/dial_cause.h"
#include "core/session/connection_keeper.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::WatchEvent;
using platform::WatchEventKind;

constexpr const char* kLine = "线路一";

// Records what the keeper asks for; dials synchronously with scripted results, as the
// command line and the window do, each try taking `dialTime` on the injected clock.
class FakeHost : public KeeperHost
{
public:
    // Answers from inside the call: DialFinished re-enters the keeper before Redial returns, so
    // the keeper has to have its state in order before it asks for a dial.
    void Redial(int attempt) override
    {
        calls.push_back("redial " + std::to_string(attempt));
        dialTimes.push_back(now - start);
        // Moved before the result is reported, so the next wait counts from the end of the try.
        // With 20 s per try and a 2 s wait, a try begun at 1 s is followed by one at 23 s.
        now += dialTime;
        const bool up = !results.empty() && results.front();
        if (!results.empty()) results.pop_front();
        keeper->DialFinished(up, up ? "" : "cause " + std::to_string(attempt));
    }
    void HangUp(HangUpKind kind) override
    {
        // The kind tells whether the link was still up: the tests expect dead after a drop and
        // live before a sleep.
        calls.push_back(kind == HangUpKind::Live ? "hang-up live" : "hang-up dead");
    }
    void ReadyForSleep() override { calls.push_back("ready-for-sleep"); }
    void ScheduleTimer(Clock::time_point due) override { timer = due; }
    void CancelTimer() override
    {
        calls.push_back("cancel-timer");
        timer.reset();
    }
    void Report(const KeeperEvent& event) override { events.push_back(event); }

    // Fires the timer until none is set; bounded.
    void RunTimers()
    {
        // The bound keeps a keeper that would retry without end from hanging the test; the checks
        // after it then fail instead.
        for (int i = 0; i < 100 && timer; ++i) {
            now = *timer;
            // Cleared before TimerDue, because a failed try sets the next timer during that call.
            // Clearing it afterwards would throw the new one away and end the loop early.
            timer.reset();
            keeper->TimerDue(now);
        }
    }

    std::vector<KeeperEventKind> Kinds() const
    {
        std::vector<KeeperEventKind> kinds;
        for (const KeeperEvent& e : events) kinds.push_back(e.kind);
        return kinds;
    }

    ConnectionKeeper* keeper = nullptr;
    // The zero point for dialTimes. Tests set it to now again when they want the times measured
    // from a later drop or wake.
    Clock::time_point start{};
    Clock::time_point now{};
    Clock::duration dialTime = 0s;
    std::deque<bool> results;  // empty: every try fails
    std::vector<std::string> calls;
    std::vector<Clock::duration> dialTimes;  // since the drop
    std::optional<Clock::time_point> timer;
    std::vector<KeeperEvent> events;
};

class Keeper : public ::testing::Test
{
protected:
    // Also used in the middle of a test, after host_ = FakeHost{}, to start afresh. The assignment
    // keeps the same host_ object, so the keeper's link to it stays valid, but it clears the back
    // pointer that is set again here.
    void Make(bool autoReconnect)
    {
        host_.now = host_.start = Clock::time_point{} + 1000h;
        // The keeper reads the fake's current time at each call of this function, so waits and the
        // time limit follow host_.now and not the real clock.
        keeper_.emplace(host_, autoReconnect, [this] { return host_.now; });
        host_.keeper = &*keeper_;
        keeper_->Start(kLine);
    }
    void SetUp() override { Make(true); }

    // A reason of -1 stands for none given. The time stamp is from the real clock, and no
    // expectation here rests on it.
    static WatchEvent Event(WatchEventKind kind, int reason = -1, bool requested = false)
    {
        return {kind, std::chrono::system_clock::now(), reason, requested};
    }

    // Declared before the keeper that refers to it, so it is destroyed after the keeper.
    FakeHost host_;
    std::optional<ConnectionKeeper> keeper_;
};

using Kind = KeeperEventKind;

TEST_F(Keeper, DropDialsTheSameLineAfterOneSecond)
{
    host_.results = {true};
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 7));
    ASSERT_EQ(host_.events.size(), 1u);
    EXPECT_EQ(host_.events[0].kind, Kind::Dropped);
    EXPECT_EQ(host_.events[0].reason, 7);
    EXPECT_FALSE(host_.events[0].requested);
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Waiting);
    ASSERT_TRUE(host_.timer);
    EXPECT_EQ(*host_.timer - host_.start, Clock::duration(1s));
    // A drop first clears away the dead connection. The dial itself has to wait for the timer, so
    // no redial is recorded yet.
    EXPECT_TRUE(host_.calls == std::vector<std::string>{"hang-up dead"});

    host_.RunTimers();
    EXPECT_EQ(host_.Kinds(), (std::vector{Kind::Dropped, Kind::Reconnecting, Kind::Reconnected}));
    EXPECT_EQ(host_.events[1].attempt, 1);
    EXPECT_EQ(host_.events[1].line, kLine);
    EXPECT_EQ(host_.events[2].line, kLine);
    EXPECT_EQ(host_.dialTimes, (std::vector<Clock::duration>{1s}));
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Up);
}

// The real daemon reports a server that was stopped, or that vanished and was given up by
// pppd's echo requests, with reason 0 (unknown): a drop like any other not asked for.
TEST_F(Keeper, DropWithoutAReasonIsRedialledToo)
{
    for (const int reason : {platform::kVpnReasonUnknown, -1}) {
        SCOPED_TRACE(reason);
        // Each reason gets a new host and keeper; otherwise the events and calls of the first pass
        // would be counted in the second.
        host_ = FakeHost{};
        Make(true);
        host_.results = {true};
        keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, reason));
        ASSERT_EQ(host_.events.size(), 1u);
        EXPECT_EQ(host_.events[0].kind, Kind::Dropped);
        EXPECT_FALSE(host_.events[0].requested);
        EXPECT_TRUE(host_.calls == std::vector<std::string>{"hang-up dead"});
        host_.RunTimers();
        EXPECT_EQ(host_.Kinds(),
                  (std::vector{Kind::Dropped, Kind::Reconnecting, Kind::Reconnected}));
        EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Up);
    }
}

TEST_F(Keeper, FailuresFollowThePlanUntilATrySucceeds)
{
    host_.results = {false, false, false, true};
    // A change of the primary connection counts as a drop just as VpnDown does.
    keeper_->OnWatchEvent(Event(WatchEventKind::PrimaryChanged));
    host_.RunTimers();
    // The waits double: 1, 2, 4 and 8 s. Dials take no time here, so the tries start at 1, 1+2=3,
    // 3+4=7 and 7+8=15 s.
    EXPECT_EQ(host_.dialTimes, (std::vector<Clock::duration>{1s, 3s, 7s, 15s}));
    EXPECT_EQ(host_.Kinds(),
              (std::vector{Kind::Dropped, Kind::Reconnecting, Kind::Reconnecting,
                           Kind::Reconnecting, Kind::Reconnecting, Kind::Reconnected}));
    EXPECT_EQ(host_.events[4].attempt, 4);
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Up);

    // The next drop starts the plan from its first wait again.
    host_.results = {true};
    host_.dialTimes.clear();
    // Measures the second drop from its own moment; without this the 15 s already passed would be
    // part of the expected time.
    host_.start = host_.now;
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, platform::kVpnReasonDeviceDisconnected));
    host_.RunTimers();
    EXPECT_EQ(host_.dialTimes, (std::vector<Clock::duration>{1s}));
}

struct GiveUpCase
{
    const char* name;
    Clock::duration dialTime;
    int tries;
};

TEST_F(Keeper, GivesUpWithTheLastCauseAfterTenTriesOrFiveMinutes)
{
    const GiveUpCase cases[] = {
        {"instant failures: ten tries", 0s, 10},  // waits 1+2+4+8+16+30·4 = 151 s
        // Each failure takes 20 s: tries start at 1, 23, 47, 75, 111, 161, 211, 261 s; the
        // ninth would start at 311 s.
        {"slow failures: five minutes", 20s, 8},
    };
    for (const GiveUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = FakeHost{};
        Make(true);
        host_.dialTime = c.dialTime;
        keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 9));
        host_.RunTimers();
        ASSERT_FALSE(host_.events.empty());
        const KeeperEvent& last = host_.events.back();
        EXPECT_EQ(last.kind, Kind::GaveUp);
        // The last event carries the number of tries made and the cause of the last one, so ten
        // instant failures end with attempt 10 and "cause 10".
        EXPECT_EQ(last.attempt, c.tries);
        EXPECT_EQ(last.cause, "cause " + std::to_string(c.tries));
        EXPECT_EQ(static_cast<int>(host_.dialTimes.size()), c.tries);
        // The five minutes limit when a try may start, counted from the drop: 261 s is still
        // allowed, 311 s is not.
        for (const Clock::duration& at : host_.dialTimes) EXPECT_LE(at, Clock::duration(300s));
        EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Idle);
        EXPECT_FALSE(host_.timer);
    }
}

TEST_F(Keeper, UserDisconnectDuringAWaitEndsTheTries)
{
    host_.results = {false};
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 7));
    // The timer is fired by hand and once only. The first try at 1 s fails and the keeper is left
    // in its second wait, which is where the user steps in.
    host_.now = *host_.timer;
    keeper_->TimerDue(host_.now);
    ASSERT_TRUE(host_.timer);
    keeper_->UserDisconnect();
    EXPECT_FALSE(host_.timer);
    keeper_->TimerDue(host_.now + 1h);  // a timer event already queued
    EXPECT_EQ(host_.dialTimes.size(), 1u);
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Idle);
    // The last event is still that of the first try: a disconnect by the user is not reported as
    // giving up.
    EXPECT_EQ(host_.events.back().kind, Kind::Reconnecting);
    // The hang-up's own signal is not a drop any more.
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 2, true));
    EXPECT_EQ(host_.dialTimes.size(), 1u);
}

TEST_F(Keeper, RequestedDropIsReportedWithoutATry)
{
    // Announced by the owner, or a deactivation another program asked NetworkManager for.
    const struct
    {
        // Reason 2 counts as requested even when it was not announced. Reason 3 is covered here
        // with an announcement.
        int reason;
        bool announced;
    } cases[] = {{2, true}, {3, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason << " announced " << c.announced);
        host_ = FakeHost{};
        Make(true);
        keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, c.reason, c.announced));
        ASSERT_EQ(host_.events.size(), 1u);
        EXPECT_TRUE(host_.events[0].requested);
        EXPECT_FALSE(host_.timer);
        // Not even a dead hang-up is asked for, unlike after a drop nobody requested.
        EXPECT_TRUE(host_.calls.empty());
        EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Idle);
    }
}

TEST_F(Keeper, SleepHangsUpBeforeTheLockGoesAndResumeDialsAtOnce)
{
    host_.results = {false, true};
    keeper_->OnWatchEvent(Event(WatchEventKind::Sleeping));
    // The order matters: ready-for-sleep lets the machine go down, so the hang-up must be done
    // before it.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"hang-up live", "ready-for-sleep"}));
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Asleep);
    EXPECT_FALSE(host_.timer);
    // The hang-up's signal while asleep is no drop.
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 2, true));
    EXPECT_TRUE(host_.events.empty());

    host_.now += 8h;
    host_.start = host_.now;
    keeper_->OnWatchEvent(Event(WatchEventKind::Resumed));
    // The first try after waking comes without a wait and inside the event itself, before any
    // timer has fired.
    EXPECT_EQ(host_.dialTimes, (std::vector<Clock::duration>{0s}));
    host_.RunTimers();  // then the plan: the first failure waits 1 s
    EXPECT_EQ(host_.dialTimes, (std::vector<Clock::duration>{0s, 1s}));
    EXPECT_EQ(host_.Kinds(),
              (std::vector{Kind::Reconnecting, Kind::Reconnecting, Kind::Reconnected}));
}

TEST_F(Keeper, SleepDuringAWaitStopsTheTimerAndLetsTheMachineSleep)
{
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 7));
    ASSERT_TRUE(host_.timer);
    keeper_->OnWatchEvent(Event(WatchEventKind::Sleeping));
    EXPECT_FALSE(host_.timer);
    // The drop has already hung up the connection, so no live hang-up follows. The pending timer
    // is cancelled before the machine may sleep, or a dial could fall due in between.
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"hang-up dead", "cancel-timer", "ready-for-sleep"}));
    EXPECT_TRUE(host_.dialTimes.empty());
}

TEST_F(Keeper, AutoReconnectOffEndsADropWithoutATry)
{
    Make(false);
    keeper_->OnWatchEvent(Event(WatchEventKind::VpnDown, 7));
    host_.RunTimers();
    EXPECT_EQ(host_.Kinds(), (std::vector{Kind::Dropped, Kind::GaveUp}));
    // Attempt 0 and an empty cause mark an end without any try, in contrast to giving up after
    // failed ones.
    EXPECT_EQ(host_.events[1].attempt, 0);
    EXPECT_EQ(host_.events[1].cause, "");
    EXPECT_TRUE(host_.dialTimes.empty());
    EXPECT_EQ(keeper_->GetState(), ConnectionKeeper::State::Idle);

    // A sleep still hangs up first; the wake then ends in the disconnected state.
    host_ = FakeHost{};
    Make(false);
    keeper_->OnWatchEvent(Event(WatchEventKind::Sleeping));
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"hang-up live", "ready-for-sleep"}));
    keeper_->OnWatchEvent(Event(WatchEventKind::Resumed));
    // The wake reports the end without a Dropped event before it, because the connection was hung
    // up on purpose.
    EXPECT_EQ(host_.Kinds(), (std::vector{Kind::GaveUp}));
    EXPECT_TRUE(host_.dialTimes.empty());
}

}  // namespace
}  // namespace ombrix::session
