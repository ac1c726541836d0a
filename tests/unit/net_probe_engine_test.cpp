/*
 * Runs the probe engine against a scripted network on a manual clock, so half a second of probing
 * needs no real waiting. A test scripts the answers per address, calls RunEchoProbes, then
 * compares the results with the requests sent and the clock time used. The network's waits move
 * the clock to the next event, so scripts, blocks and failures must be set before the call.
 * Results are milliseconds rounded up, at least 1; 250 means that neither attempt got a reply in
 * time, and 501 that a send or receive failed. The echo sequence and the trace sink are set
 * through free functions, outside the objects a test builds for itself.
 */
#include "net_scripted_network.h"

#include "core/common/trace.h"
#include "core/net/echo_sequence.h"
#include "core/net/probe_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::net {
namespace {

using namespace std::chrono_literals;

// Differs from the 0x1111 of the foreign reply further down, which must not match. Its two bytes
// are equal, so it reads the same in either byte order.
constexpr std::uint16_t kIdentifier = 0x4242;

// One row is one address's script and outcome. The network repeats the last answer for later
// requests, so a single unusable answer spoils both attempts: {silent} gives 250 after 2 requests.
struct Case
{
    const char* name;
    std::vector<Answer> answers;
    int expected;
    std::size_t requests;  // how many requests went out
    // WithIpHeader puts 20 header bytes before the ICMP message, as a raw socket does; IcmpOnly
    // delivers the message alone, as a datagram socket does.
    ReplyShape shape = ReplyShape::WithIpHeader;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Answer Modified(std::chrono::nanoseconds delay, void (*change)(Answer&))
{
    Answer answer = Answer::After(delay);
    change(answer);
    return answer;
}

// The rows sit on both sides of each limit. 250 is the value for a lost attempt, so a reply that
// rounds up to it is lost too: 249 ms stands, while 249 ms + 1 ns leads to a second request. A
// reply needs at least 12 ICMP bytes. The identifier counts on a raw socket but not on a datagram
// socket, where the kernel may choose it; the sequence must match on both. A late reply carries
// the old sequence: arriving at 260 ms, it must not pass for a 10 ms answer to the request sent at
// 250 ms.
std::vector<Case> ValueTable()
{
    const Answer silent = Answer::Silent();
    return {
        {"reply after 30 ms", {Answer::After(30ms)}, 30, 1},
        {"reply after 0.3 ms counts as 1", {Answer::After(300us)}, 1, 1},
        {"reply with no measurable delay counts as 1", {Answer::After(0ns)}, 1, 1},
        {"reply after 29.4 ms rounds up", {Answer::After(29400us)}, 30, 1},
        {"reply after 248 ms", {Answer::After(248ms)}, 248, 1},
        {"reply after 249 ms", {Answer::After(249ms)}, 249, 1},
        {"a nanosecond over 249 ms rounds to 250: second attempt silent",
         {Answer::After(249ms + 1ns), silent},
         250,
         2},
        {"249.5 ms rounds to 250: second attempt silent",
         {Answer::After(249500us), silent},
         250,
         2},
        {"249.5 ms, then 10 ms", {Answer::After(249500us), Answer::After(10ms)}, 10, 2},
        {"silent, then 20 ms", {silent, Answer::After(20ms)}, 20, 2},
        {"silent", {silent}, 250, 2},
        {"first reply too late for its attempt", {Answer::After(260ms), silent}, 250, 2},
        {"late first reply is not taken for the second",
         {Answer::After(260ms), Answer::After(100ms)},
         100,
         2},
        {"wrong identifier on a raw socket",
         {Modified(10ms, [](Answer& a) { a.wrongIdentifier = true; })},
         250,
         2},
        {"identifier chosen by a datagram socket",
         {Modified(10ms, [](Answer& a) { a.wrongIdentifier = true; })},
         10,
         1,
         ReplyShape::IcmpOnly},
        {"wrong sequence", {Modified(10ms, [](Answer& a) { a.wrongSequence = true; })}, 250, 2},
        {"wrong sequence on a datagram socket",
         {Modified(10ms, [](Answer& a) { a.wrongSequence = true; })},
         250,
         2,
         ReplyShape::IcmpOnly},
        {"reply from another address",
         {Modified(10ms, [](Answer& a) { a.fromOther = platform::MakeIpv4(10, 99, 0, 1); })},
         250,
         2},
        {"echo request instead of reply", {Modified(10ms, [](Answer& a) { a.type = 8; })}, 250, 2},
        {"unreachable message", {Modified(10ms, [](Answer& a) { a.type = 3; })}, 250, 2},
        {"reply too short", {Modified(10ms, [](Answer& a) { a.icmpBytes = 8; })}, 250, 2},
        {"reply of exactly 12 bytes", {Modified(10ms, [](Answer& a) { a.icmpBytes = 12; })}, 10, 1},
        {"short reply on a datagram socket",
         {Modified(10ms, [](Answer& a) { a.icmpBytes = 11; })},
         250,
         2,
         ReplyShape::IcmpOnly},
        {"send fails", {Modified(10ms, [](Answer& a) { a.failSend = true; })}, 501, 0},
        {"datagram socket, 40 ms", {Answer::After(40ms)}, 40, 1, ReplyShape::IcmpOnly},
    };
}

TEST(EchoProbeEngine, ValueOfOneAddress)
{
    for (const Case& c : ValueTable()) {
        ManualClock clock;
        ScriptedNetwork network(clock, c.shape);
        network.Script(Host(1), c.answers);
        const platform::Ipv4Address targets[] = {Host(1)};
        const auto results = RunEchoProbes(targets, network, clock, kIdentifier);
        // An assertion that stops the test, because the next line reads results[0].
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.expected) << c.name;
        // The network records a request after the send has succeeded, which is why the failing
        // send expects 0.
        EXPECT_EQ(network.sent().size(), c.requests) << c.name;
        // Two attempts of 250 ms each are the upper bound for one address.
        EXPECT_LE(clock.Elapsed(), 500ms) << c.name;
    }
}

TEST(EchoProbeEngine, ListGivesEachAddressItsOwnValueInOrder)
{
    const std::vector<Case> table = ValueTable();
    // A network has one reply shape for its lifetime, so the table is run as two lists, each on a
    // fresh clock and network.
    for (const ReplyShape shape : {ReplyShape::WithIpHeader, ReplyShape::IcmpOnly}) {
        ManualClock clock;
        ScriptedNetwork network(clock, shape);
        std::vector<platform::Ipv4Address> targets;
        std::vector<int> expected;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].shape != shape) continue;
            // The row's index in the whole table picks the host, so no two rows share an address.
            // Scripts are kept per address, and a shared one would overwrite the earlier row's.
            network.Script(Host(static_cast<int>(i)), table[i].answers);
            targets.push_back(Host(static_cast<int>(i)));
            expected.push_back(table[i].expected);
        }
        EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), expected);
        // All in flight together: the list takes as long as its slowest address.
        EXPECT_LE(clock.Elapsed(), 500ms);
    }
}

TEST(EchoProbeEngine, ListTakesTheTimeOfItsSlowestAddressNotTheSum)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    std::vector<platform::Ipv4Address> targets;
    for (int i = 0; i < 1000; ++i) {
        targets.push_back(Host(i));
        // Odd hosts answer after 5 to 119 ms, within the first attempt: host 115 after 5 ms, host
        // 229 after 119 ms. Even hosts have no script and stay silent.
        if (i % 2) network.Script(Host(i), {Answer::After(std::chrono::milliseconds(5 + i % 115))});
    }
    const auto results = RunEchoProbes(targets, network, clock, kIdentifier);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(results[i], i % 2 ? 5 + i % 115 : 250) << i;
    // Exactly two attempts of 250 ms, set by the silent hosts; probing one after another would add
    // up their times.
    EXPECT_EQ(clock.Elapsed(), 500ms);
    // The 500 answering hosts take one request each and the 500 silent ones two: 500 + 1000.
    EXPECT_EQ(network.sent().size(), 1500u);
}

TEST(EchoProbeEngine, SameAddressTwiceIsProbedTwice)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    // The network counts requests per address, so the first target gets the 7 ms answer and the
    // third the 9 ms one. Both requests leave at the same clock time, and the replies come from
    // one address, so it takes the sequence to tell them apart.
    network.Script(Host(1), {Answer::After(7ms), Answer::After(9ms)});
    const platform::Ipv4Address targets[] = {Host(1), Host(2), Host(1)};
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), (std::vector<int>{7, 250, 9}));
}

// Each target is reported once, with its final result, in the order the results end.
TEST(EchoProbeEngine, ReportsEveryTargetWhenItsResultIsFinal)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(30ms)});
    network.Script(Host(3), {Answer::After(5ms)});
    // The 1 ms is never used: a failing send returns before any reply is queued.
    network.Script(Host(4), {Modified(1ms, [](Answer& a) { a.failSend = true; })});
    const platform::Ipv4Address targets[] = {Host(1), Host(2), Host(3), Host(4)};
    std::vector<std::pair<std::size_t, int>> finished;
    const auto results = RunEchoProbes(
        targets, network, clock, kIdentifier, {},
        [&](std::size_t target, int result) { finished.emplace_back(target, result); });
    EXPECT_EQ(results, (std::vector<int>{30, 250, 5, 501}));
    // Pairs of target index and result. Index 3 fails while sending, 2 and 0 follow at 5 and 30
    // ms, and the silent index 1 ends last, after both attempts at 500 ms.
    const std::vector<std::pair<std::size_t, int>> expected = {{3, 501}, {2, 5}, {0, 30}, {1, 250}};
    EXPECT_EQ(finished, expected);
}

TEST(EchoProbeEngine, RequestsCarryIdentifierSequenceAndSendTime)
{
    // Starts just below the 16-bit limit so that four requests cross it: 65534 and 65535 in the
    // first round, 0 and 1 in the second. Without this call the numbers would depend on what was
    // sent before.
    SetNextEchoSequence(65534);
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    const platform::Ipv4Address targets[] = {Host(1), Host(2)};
    RunEchoProbes(targets, network, clock, kIdentifier);
    const auto& sent = network.sent();
    // Both hosts are silent, so each is asked twice.
    ASSERT_EQ(sent.size(), 4u);
    const std::uint16_t expectedSequences[] = {65534, 65535, 0, 1};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].bytes.size(), kEchoRequestSize);
        EXPECT_EQ(sent[i].bytes[0], kIcmpEchoRequest);
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        std::uint32_t tick = 0;
        // Bytes 4, 6 and 8 hold the identifier, sequence and tick. They are copied as they lie in
        // memory, with no byte swap, and memcpy avoids an unaligned read.
        std::memcpy(&identifier, &sent[i].bytes[4], 2);
        std::memcpy(&sequence, &sent[i].bytes[6], 2);
        std::memcpy(&tick, &sent[i].bytes[8], 4);
        EXPECT_EQ(identifier, kIdentifier);
        EXPECT_EQ(sequence, expectedSequences[i]) << i;
        EXPECT_EQ(tick, EchoTick(sent[i].when));
        // An Internet checksum taken over a message that already contains its own checksum comes
        // out as 0.
        EXPECT_EQ(EchoChecksum(sent[i].bytes), 0);
    }
    EXPECT_EQ(sent[0].to, Host(1));
    EXPECT_EQ(sent[1].to, Host(2));
    // The second round starts when the first attempt's 250 ms are over, not earlier.
    EXPECT_EQ(sent[2].when - clock.start(), 250ms);
}

TEST(EchoProbeEngine, UnrelatedDatagramsDoNotEndTheWait)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(80ms)});
    // An echo reply of someone else's, another identifier, arriving first.
    std::vector<std::uint8_t> foreign(20 + kEchoRequestSize, 0);
    // IPv4 with a header of five 32-bit words, so the ICMP message starts at byte 20.
    foreign[0] = 0x45;
    const EchoRequest other = BuildEchoRequest(0x1111, 3, 0);
    std::memcpy(foreign.data() + 20, other.data(), other.size());
    foreign[20] = kIcmpEchoReply;
    // One copy comes from the probed address, so its identifier must rule it out; the other comes
    // from an address that is not a target. Taking either would give 5 or 6 instead of 80.
    network.Inject(5ms, Host(1), foreign);
    network.Inject(6ms, Host(9), foreign);
    const platform::Ipv4Address targets[] = {Host(1)};
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), std::vector<int>{80});
    EXPECT_EQ(network.sent().size(), 1u);
}

TEST(EchoProbeEngine, SendThatCannotGoOutWithin250MsLosesTheAttempt)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.BlockSendsUntil(300ms);
    network.Script(Host(1), {Answer::After(10ms)});
    const platform::Ipv4Address targets[] = {Host(1)};
    // The first attempt runs out at 250 ms with nothing sent. The second is built then, leaves at
    // 300 ms and is answered at 310 ms: 310 - 250 = 60. A blocked send uses up no scripted answer.
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), std::vector<int>{60});
    ASSERT_EQ(network.sent().size(), 1u);
    EXPECT_EQ(network.sent()[0].when - clock.start(), 300ms);
}

TEST(EchoProbeEngine, RoundTripCountsFromWhenTheRequestWasBuilt)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.BlockSendsUntil(100ms);
    network.Script(Host(1), {Answer::After(20ms)});
    const platform::Ipv4Address targets[] = {Host(1)};
    // Built at 0, sent at 100 ms, answered at 120 ms: time spent waiting for the socket counts.
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), std::vector<int>{120});
}

TEST(EchoProbeEngine, FailingReceiveEndsTheOpenAddressesWith501)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(10ms)});
    network.Script(Host(2), {Answer::After(90ms)});
    network.FailReceiveAt(50ms);
    const platform::Ipv4Address targets[] = {Host(1), Host(2), Host(3)};
    // Host 1 is finished at 10 ms and keeps its value. At 50 ms the receive fails, which ends host
    // 2, whose reply was due at 90 ms, and the silent host 3.
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier),
              (std::vector<int>{10, 501, 501}));
}

TEST(EchoProbeEngine, FailingSendEndsOnlyThatAddress)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    Answer fail;
    fail.failSend = true;
    network.Script(Host(1), {fail});
    network.Script(Host(2), {Answer::After(15ms)});
    const platform::Ipv4Address targets[] = {Host(1), Host(2)};
    // Unlike a failed receive, a failed send leaves the other targets running.
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), (std::vector<int>{501, 15}));
}

TEST(EchoProbeEngine, ReplyBufferHoldsTheLastDatagram)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    network.Script(Host(1), {Answer::After(10ms)});
    std::array<std::uint8_t, kReplyBufferSize> reply;
    // A non-zero pattern, so that the zero expected behind the datagram proves the engine wrote
    // there.
    reply.fill(0xEE);
    const platform::Ipv4Address targets[] = {Host(1)};
    RunEchoProbes(targets, network, clock, kIdentifier, reply);
    EXPECT_EQ(reply[0], 0x45);
    EXPECT_EQ(reply[20], kIcmpEchoReply);
    // The fill starts at 32: 20 bytes of IP header, 8 of ICMP header and 4 of tick.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply[32]), 200), EchoFill());
    EXPECT_EQ(reply[20 + kEchoRequestSize], 0);  // zeroed behind the datagram
}

class RecordingSink final : public common::TraceSink
{
public:
    // Adds no separator, so the expected text must contain each line end itself.
    void Write(std::string_view text) override { text_ += text; }
    std::string text_;
};

TEST(EchoProbeEngine, TraceLinesOfRequestsAndReplies)
{
    auto sink = std::make_shared<RecordingSink>();
    common::SetTraceSink(sink);
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    Answer shortReply = Answer::After(10ms);
    // With the 20-byte IP header this makes the 28 bytes named in the trace. The reply is passed
    // over, and a second request goes out at 250 ms.
    shortReply.icmpBytes = 8;
    network.Script(Host(1), {shortReply, Answer::After(10ms)});
    const platform::Ipv4Address targets[] = {Host(1)};
    EXPECT_EQ(RunEchoProbes(targets, network, clock, kIdentifier), std::vector<int>{10});
    // Takes the sink out again so later tests do not write to it; the test's own pointer keeps the
    // text readable.
    common::SetTraceSink(nullptr);
    const std::string request = "(IcmpData)\r\n" + std::string(EchoFill()) + "\r\n";
    EXPECT_EQ(sink->text_, request + "(IcmpHeader)\r\nReply 28 bytes Too few\r\n" + request +
                               "(IcmpHeader)\r\n");
}

TEST(EchoProbeEngine, EmptyListSendsNothing)
{
    ManualClock clock;
    ScriptedNetwork network(clock, ReplyShape::WithIpHeader);
    EXPECT_TRUE(RunEchoProbes({}, network, clock, kIdentifier).empty());
    EXPECT_TRUE(network.sent().empty());
}

}  // namespace
}  // namespace ombrix::net
