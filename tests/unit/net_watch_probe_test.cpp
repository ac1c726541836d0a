#include "net_scripted_network.h"

#include "core/net/watch_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ombrix::net {
namespace {

using namespace std::chrono_literals;

// Opens scripted networks on one clock and keeps count of them; the n-th open gets the n-th
// script of `scripts` (the last repeats), or fails where the script says so.
struct OpenScript
{
    bool fails = false;
    std::vector<Answer> answers;
    std::optional<std::chrono::nanoseconds> receiveFailsAt;
    bool stamps = false;
    int unstampedFirst = 0;
};

class CountingOpener
{
public:
    explicit CountingOpener(std::vector<OpenScript> scripts) : scripts_(std::move(scripts)) {}

    WatchProbe::OpenTransport Opener()
    {
        return [this]() -> std::unique_ptr<ProbeTransport> {
            const OpenScript& script = scripts_[std::min(opens_, scripts_.size() - 1)];
            ++opens_;
            if (script.fails) return nullptr;
            auto network =
                std::make_unique<ScriptedNetwork>(clock_, ReplyShape::IcmpOnly, script.stamps);
            network->Script(test::ScriptedHost(1), script.answers);
            if (script.receiveFailsAt) network->FailReceiveAt(*script.receiveFailsAt);
            network->LeaveFirstUnstamped(script.unstampedFirst);
            last_ = network.get();
            return network;
        };
    }
    std::size_t opens() const { return opens_; }
    ManualClock& clock() { return clock_; }
    // The network opened last (owned by the probe).
    ScriptedNetwork* last() const { return last_; }

private:
    ManualClock clock_;
    ScriptedNetwork* last_ = nullptr;
    std::vector<OpenScript> scripts_;
    std::size_t opens_ = 0;
};

std::string HostText()
{
    return "10.77.0.1";  // test::ScriptedHost(1)
}

struct KeptSocketCase
{
    const char* name;
    std::vector<OpenScript> opens;
    int requests;
    std::vector<std::optional<double>> roundTrips;
    std::size_t opened;
};

void PrintTo(const KeptSocketCase& c, std::ostream* os)
{
    *os << c.name;
}

class WatchProbeSocket : public testing::TestWithParam<KeptSocketCase>
{
};

TEST_P(WatchProbeSocket, IsOpenedOnceAndAgainOnlyAfterAFailure)
{
    const KeptSocketCase& c = GetParam();
    CountingOpener opener(c.opens);
    WatchProbe probe(opener.Opener(), opener.clock());
    std::vector<std::optional<double>> roundTrips;
    for (int i = 0; i < c.requests; ++i) roundTrips.push_back(probe(HostText()));
    EXPECT_EQ(roundTrips, c.roundTrips);
    EXPECT_EQ(opener.opens(), c.opened);
}

const OpenScript kAnswers7ms{false, {Answer::After(7ms)}, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchProbeSocket,
    testing::Values(KeptSocketCase{"TenRequestsOneSocket",
                                   {kAnswers7ms},
                                   10,
                                   std::vector<std::optional<double>>(10, 7.0),
                                   1},
                    KeptSocketCase{
                        "LostRequestsKeepTheSocket",
                        {{false, {Answer::After(7ms), Answer::Silent(), Answer::After(9ms)}, {}}},
                        4,
                        {7.0, std::nullopt, 9.0, 9.0},
                        1},
                    // The first socket's receive fails at once: that request is lost and the next
                    // one goes over a new socket.
                    KeptSocketCase{"AFailedSocketIsReplaced",
                                   {{false, {Answer::After(7ms)}, 0ns}, kAnswers7ms},
                                   3,
                                   {std::nullopt, 7.0, 7.0},
                                   2},
                    KeptSocketCase{"NoSocketIsTriedAgainAtTheNextRequest",
                                   {{true, {}, {}}, kAnswers7ms},
                                   3,
                                   {std::nullopt, 7.0, 7.0},
                                   2}),
    [](const testing::TestParamInfo<KeptSocketCase>& info) { return info.param.name; });

TEST(WatchProbe, AHostWithoutAnAddressOpensNothing)
{
    CountingOpener opener({kAnswers7ms});
    WatchProbe probe(opener.Opener(), opener.clock());
    EXPECT_EQ(probe(""), std::nullopt);
    EXPECT_EQ(opener.opens(), 0u);
    EXPECT_EQ(probe(HostText()), 7.0);
    EXPECT_EQ(opener.opens(), 1u);
}

// Turns over a transport that stamps arrivals: each turn gives the answer to the request of the
// turn before, timed from its arrival, and sends the next one; it never waits for a reply.
struct TurnCase
{
    const char* name;
    std::vector<Answer> answers;  // the last repeats
    std::vector<std::optional<double>>
        roundTrips;  // of the first turn, then of those after the second
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class WatchProbeTurns : public testing::TestWithParam<TurnCase>
{
};

TEST_P(WatchProbeTurns, ReadTheAnswerOfTheTurnBefore)
{
    const TurnCase& c = GetParam();
    CountingOpener opener({{false, c.answers, std::nullopt, true}});
    WatchProbe probe(opener.Opener(), opener.clock());
    const auto start = opener.clock().Now();
    // The turn that opens the socket waits for its own answer; the next one only sends.
    const WatchTurn first = probe.Turn(HostText());
    EXPECT_EQ(first.of, WatchTurn::Of::ThisTurn);
    ASSERT_NE(opener.last(), nullptr);
    const int firstWaits = opener.last()->waits();
    EXPECT_GT(firstWaits, 0);
    opener.clock().Set(start + 1s);
    EXPECT_EQ(probe.Turn(HostText()).of, WatchTurn::Of::Nothing);
    std::vector<std::optional<double>> roundTrips = {first.roundTrip};
    for (std::size_t turn = 2; turn <= c.roundTrips.size(); ++turn) {
        opener.clock().Set(start + std::chrono::seconds(turn));  // a second a turn
        const WatchTurn got = probe.Turn(HostText());
        EXPECT_EQ(got.of, WatchTurn::Of::TurnBefore);
        roundTrips.push_back(got.roundTrip);
    }
    EXPECT_EQ(roundTrips, c.roundTrips);
    EXPECT_EQ(opener.opens(), 1u);
    // One wake-up a turn after the first: no wait for a reply.
    EXPECT_EQ(opener.last()->waits(), firstWaits);
    EXPECT_EQ(opener.last()->sent().size(), c.roundTrips.size() + 1);
}

// A new socket's first replies may come before the kernel stamps arrivals: the first turn
// times its answer itself, so it is not counted lost.
TEST(WatchProbe, TheFirstAnswerOfANewSocketCountsWithoutAStamp)
{
    CountingOpener opener({{false, {Answer::After(7ms)}, std::nullopt, true, 1}});
    WatchProbe probe(opener.Opener(), opener.clock());
    const auto start = opener.clock().Now();
    std::vector<std::optional<double>> roundTrips;
    for (int turn = 0; turn < 4; ++turn) {
        opener.clock().Set(start + std::chrono::seconds(turn));
        const WatchTurn got = probe.Turn(HostText());
        if (got.of != WatchTurn::Of::Nothing) roundTrips.push_back(got.roundTrip);
    }
    EXPECT_EQ(roundTrips, (std::vector<std::optional<double>>{7.0, 7.0, 7.0}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchProbeTurns,
    testing::Values(
        TurnCase{"Answered", {Answer::After(7ms)}, {7.0, 7.0, 7.0}},
        TurnCase{"LostAndLate",
                 {Answer::After(7ms), Answer::Silent(), Answer::After(300ms), Answer::After(9ms)},
                 {7.0, std::nullopt, std::nullopt, 9.0}},
        // An answer that comes after the next request went out is still its own request's.
        TurnCase{"ACopyCountsOnce",
                 {[] {
                     Answer a = Answer::After(249ms);
                     a.copies = 3;
                     return a;
                 }()},
                 {249.0, 249.0}}),
    [](const testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

// A turn that found its request's answer reads no further: one system call, not a second one
// that finds the socket empty. Late copies are read (and passed over) at the turns after.
TEST(WatchProbe, ATurnStopsReadingAtItsAnswer)
{
    Answer copied = Answer::After(7ms);
    copied.copies = 2;
    CountingOpener opener({{false,
                            {Answer::After(7ms), Answer::After(7ms), copied, Answer::After(7ms)},
                            std::nullopt,
                            true}});
    WatchProbe probe(opener.Opener(), opener.clock());
    const auto start = opener.clock().Now();
    probe.Turn(HostText());  // opens the socket and waits for the first answer
    opener.clock().Set(start + 1s);
    probe.Turn(HostText());  // sends the second request
    const int before = opener.last()->receives();
    std::vector<int> reads;
    std::vector<std::optional<double>> roundTrips;
    for (int turn = 2; turn <= 4; ++turn) {
        opener.clock().Set(start + std::chrono::seconds(turn));
        roundTrips.push_back(probe.Turn(HostText()).roundTrip);
        reads.push_back(opener.last()->receives() - before);
    }
    EXPECT_EQ(roundTrips, (std::vector<std::optional<double>>{7.0, 7.0, 7.0}));
    EXPECT_EQ(reads, (std::vector<int>{1, 2, 4}));
}

// Without arrival stamps a turn waits for its own answer, as a single request does.
TEST(WatchProbe, TurnsWithoutStampsWaitForTheirOwnAnswer)
{
    CountingOpener opener({kAnswers7ms});
    WatchProbe probe(opener.Opener(), opener.clock());
    for (int turn = 0; turn < 3; ++turn) {
        const WatchTurn got = probe.Turn(HostText());
        EXPECT_EQ(got.of, WatchTurn::Of::ThisTurn);
        EXPECT_EQ(got.roundTrip, 7.0);
    }
    EXPECT_EQ(opener.opens(), 1u);
}

}  // namespace
}  // namespace ombrix::net
