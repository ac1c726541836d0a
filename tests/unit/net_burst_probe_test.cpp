/*
 * Checks bursts of echo requests against a scripted network and a manual clock, so that delays and
 * time limits are exact and no real time is waited for. A test scripts the answers of each host,
 * passes the addresses to RunEchoBursts, and reads back one set of figures per address in the same
 * order. The network and the burst must share one clock, since replies fall due by it and the
 * burst measures by it. Later tests make sending or receiving fail and check what is kept.
 */
#include "net_scripted_network.h"

#include "core/net/burst_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ombrix::net {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kIdentifier = 0x4343;

// An answer that arrives several times for one request, used to show that duplicates are not
// counted as further replies.
Answer Copies(std::chrono::nanoseconds delay, int copies)
{
    Answer answer = Answer::After(delay);
    answer.copies = copies;
    return answer;
}

// What ten requests 20 ms apart give for a pattern of answers.
struct PatternCase
{
    const char* name;
    std::vector<Answer> answers;  // the last one repeats
    int received;
    double loss;
    // The times are in milliseconds and are empty when no reply counted. Jitter needs two replies,
    // so a single one leaves it empty while the other three are set.
    std::optional<double> minimum;
    std::optional<double> mean;
    std::optional<double> maximum;
    std::optional<double> jitter;
};

// Jitter comes from the differences between successive replies: alternating 10 and 30 ms gives
// nine differences of 20, hence 20. Lost requests are passed over, so 10, lost, 40 gives 30. The
// mean of 10 to 100 ms is 550 / 10 = 55. In the late pattern the second request leaves at 20 ms
// and its reply comes at 280 ms, while the burst is still running, so each request needs a time
// limit of its own.
std::vector<PatternCase> PatternTable()
{
    const Answer s = Answer::Silent();
    const auto ms = [](int n) { return Answer::After(std::chrono::milliseconds(n)); };
    return {
        {"steady 30 ms", {ms(30)}, 10, 0, 30, 30, 30, 0},
        {"every third lost",
         {ms(10), ms(10), s, ms(10), ms(10), s, ms(10), ms(10), s, ms(10)},
         7,
         30,
         10,
         10,
         10,
         0},
        {"alternating 10 and 30 ms",
         {ms(10), ms(30), ms(10), ms(30), ms(10), ms(30), ms(10), ms(30), ms(10), ms(30)},
         10,
         0,
         10,
         20,
         30,
         20},
        {"rising 10, 20, ... 100 ms",
         {ms(10), ms(20), ms(30), ms(40), ms(50), ms(60), ms(70), ms(80), ms(90), ms(100)},
         10,
         0,
         10,
         55,
         100,
         10},
        {"jitter skips the lost request between two replies",
         {ms(10), s, ms(40), s, s, s, s, s, s, s},
         2,
         80,
         10,
         25,
         40,
         30},
        {"one reply: no jitter", {ms(12), s}, 1, 90, 12, 12, 12, std::nullopt},
        {"silent", {s}, 0, 100, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"every reply doubled counts once", {Copies(15ms, 2)}, 10, 0, 15, 15, 15, 0},
        {"replies after the wait are lost", {ms(20), ms(260)}, 1, 90, 20, 20, 20, std::nullopt},
        {"a reply at 249 ms still counts", {ms(249), s}, 1, 90, 249, 249, 249, std::nullopt},
    };
}

void ExpectNear(const std::optional<double>& got, const std::optional<double>& want,
                const std::string& what)
{
    // Stops before an empty optional is read. A fatal check leaves this helper alone, so the
    // calling test goes on to its next figure.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) EXPECT_NEAR(*got, *want, 0.001) << what;
}

TEST(EchoBurst, FiguresOfEachPattern)
{
    for (const PatternCase& c : PatternTable()) {
        // A new clock and network for each pattern keep late replies and elapsed time from
        // reaching the next one.
        ManualClock clock;
        ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
        network.Script(Host(1), c.answers);
        const platform::Ipv4Address targets[] = {Host(1)};
        // The empty braces select the default settings, which the checks here show to be ten
        // requests.
        const auto figures = RunEchoBursts(targets, network, clock, kIdentifier, {});
        ASSERT_EQ(figures.size(), 1u);
        const BurstFigures& f = figures[0];
        EXPECT_EQ(f.sent, 10) << c.name;
        EXPECT_EQ(f.received, c.received) << c.name;
        EXPECT_NEAR(f.LossPercent(), c.loss, 0.001) << c.name;
        ExpectNear(f.minimum, c.minimum, std::string(c.name) + " minimum");
        ExpectNear(f.mean, c.mean, std::string(c.name) + " mean");
        ExpectNear(f.maximum, c.maximum, std::string(c.name) + " maximum");
        ExpectNear(f.jitter, c.jitter, std::string(c.name) + " jitter");
        EXPECT_FALSE(f.socketError) << c.name;
    }
}

TEST(EchoBurst, AllPatternsInFlightTogetherEndAfterTheLastRequestsWait)
{
    const std::vector<PatternCase> table = PatternTable();
    ManualClock clock;
    // Replies come without an IP header here and with one in the other tests, so both shapes a
    // socket may deliver are read.
    ScriptedNetwork network(clock, ReplyShape::IcmpOnly);
    std::vector<platform::Ipv4Address> targets;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The table index picks the host, so the figures at i belong to pattern i. A reply
        // credited to the wrong address would upset the counts.
        network.Script(Host(static_cast<int>(i)), table[i].answers);
        targets.push_back(Host(static_cast<int>(i)));
    }
    const auto figures = RunEchoBursts(targets, network, clock, kIdentifier, {});
    ASSERT_EQ(figures.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(figures[i].received, table[i].received) << table[i].name;
        ExpectNear(figures[i].jitter, table[i].jitter, table[i].name);
    }
    // Requests go out 20 ms apart for every address at once; the last one waits 250 ms.
    EXPECT_EQ(network.sent().size(), 10 * table.size());
    // Ten requests have nine gaps of 20 ms, so the last leaves at 180 ms. The silent pattern keeps
    // the burst waiting to the end, 180 + 250 = 430 ms, however many addresses there are.
    EXPECT_EQ(network.sent().back().when - clock.start(), 180ms);
    EXPECT_EQ(clock.Elapsed(), 180ms + kBurstReplyTimeout);
}

TEST(EchoBurst, EndsAsSoonAsEveryRequestIsAnswered)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(5ms)});
    const platform::Ipv4Address targets[] = {Host(1)};
    // Three requests leave at 0, 10 and 20 ms and the last reply comes at 20 + 5 = 25 ms. The
    // burst ends there and does not sit out the remaining wait.
    const auto figures = RunEchoBursts(targets, network, clock, kIdentifier, {3, 10ms});
    EXPECT_EQ(figures[0].received, 3);
    EXPECT_EQ(clock.Elapsed(), 25ms);
}

// (A changed sequence number is left out: in a burst it may well be another request's.)
// (A changed sequence number is left out: in a burst it may well be another request's.)
TEST(EchoBurst, RepliesThatMatchNoRequestOfTheAddressCountForNothing)
{
    // The unary plus turns each lambda into a plain function pointer; without it the four would
    // have different types and could not share one braced list. Each spoils one property that a
    // reply must match: the identifier, the sender, the message type or the length.
    for (void (*change)(Answer&) :
         {+[](Answer& a) { a.wrongIdentifier = true; },
          +[](Answer& a) { a.fromOther = platform::MakeIpv4(10, 99, 0, 1); },
          +[](Answer& a) { a.type = 3; }, +[](Answer& a) { a.icmpBytes = 8; }}) {
        ManualClock clock;
        ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
        Answer answer = Answer::After(10ms);
        change(answer);
        network.Script(Host(1), {answer});
        const platform::Ipv4Address targets[] = {Host(1)};
        const auto figures = RunEchoBursts(targets, network, clock, kIdentifier, {});
        // The requests still count as sent, so stray replies show up as full loss.
        EXPECT_EQ(figures[0].sent, 10);
        EXPECT_EQ(figures[0].received, 0);
        EXPECT_DOUBLE_EQ(figures[0].LossPercent(), 100.0);
    }
}

TEST(EchoBurst, AFailingSendEndsOnlyItsAddress)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    Answer fails = Answer::After(10ms);
    fails.failSend = true;
    // The third send, at 40 ms, fails. It is included in the count of 3 sent, and the replies of
    // 10 and 30 ms stay counted. The second host shares the burst and still gets all ten answers.
    network.Script(Host(1), {Answer::After(10ms), Answer::After(10ms), fails});
    network.Script(Host(2), {Answer::After(10ms)});
    const platform::Ipv4Address targets[] = {Host(1), Host(2)};
    const auto figures = RunEchoBursts(targets, network, clock, kIdentifier, {});
    EXPECT_TRUE(figures[0].socketError);
    EXPECT_EQ(figures[0].sent, 3);
    EXPECT_EQ(figures[0].received, 2);
    EXPECT_FALSE(figures[1].socketError);
    EXPECT_EQ(figures[1].received, 10);
}

// The burst's figures for one host that answers every request after 10 ms, over a network
// that `fault` sets up to fail.
BurstFigures BurstToOneHost(ManualClock& clock, const std::function<void(ScriptedNetwork&)>& fault)
{
    // The network lives only for this call, while the clock belongs to the caller, who can read
    // the elapsed time afterwards.
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(10ms)});
    // Runs after the answers are scripted and before the burst begins, so the fault is in place
    // from the first request.
    fault(network);
    const platform::Ipv4Address targets[] = {Host(1)};
    return RunEchoBursts(targets, network, clock, kIdentifier, {}).at(0);
}

TEST(EchoBurst, AFailingReceiveEndsTheBurstWithWhatCame)
{
    ManualClock clock;
    const BurstFigures figures =
        BurstToOneHost(clock, [](ScriptedNetwork& network) { network.FailReceiveAt(55ms); });
    EXPECT_TRUE(figures.socketError);
    EXPECT_EQ(figures.received, 3);  // the replies at 10, 30 and 50 ms
    // Sending alone would last until 180 ms, so ending below 100 ms shows that the remaining
    // requests were dropped.
    EXPECT_LT(clock.Elapsed(), 100ms);
}

TEST(EchoBurst, ASendTheSocketWillNotTakeIsGivenUpAsLost)
{
    ManualClock clock;
    const BurstFigures figures =
        BurstToOneHost(clock, [](ScriptedNetwork& network) { network.BlockSendsUntil(300ms); });
    EXPECT_EQ(figures.sent, 10);
    // Requests due at 0 ... 40 ms waited more than 250 ms for the socket and count as lost.
    EXPECT_EQ(figures.received, 7);
    EXPECT_LT(clock.Elapsed(), 1s);
}

TEST(EchoBurst, SettingsAreBounded)
{
    // Out-of-range settings are moved to the nearest bound and not refused: no requests becomes
    // one, and a negative interval becomes zero.
    EXPECT_EQ(BoundedBurst({0, 20ms}).requests, 1);
    EXPECT_EQ(BoundedBurst({100000, 20ms}).requests, kBurstMaxRequests);
    EXPECT_EQ(BoundedBurst({5, -3ms}).interval, 0ms);
    EXPECT_EQ(BoundedBurst({5, 1h}).interval, kBurstMaxInterval);
}

TEST(EchoBurst, NoTargetsNoRequests)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    // An empty target list gives an empty result, so a caller must not read the first element
    // without checking.
    EXPECT_TRUE(RunEchoBursts({}, network, clock, kIdentifier, {}).empty());
    EXPECT_TRUE(network.sent().empty());
}

}  // namespace
}  // namespace ombrix::net
