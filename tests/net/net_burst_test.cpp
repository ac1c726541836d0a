// Echo bursts against hosts of the test's own: the far namespace's echo responder answers,
// drops, delays and doubles replies as each address's rule says.

#include "net_lab.h"

#include "core/net/burst_ping.h"
#include "core/net/icmp_echo.h"
#include "core/net/watch_probe.h"
#include "core/platform/icmp_socket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace ombrix::net {
namespace {

using test::NetLab;

// Ten requests 20 ms apart. Round trips are at least the responder's delay and, on a loaded
// machine, may be some milliseconds more; the bounds say only what the pattern fixes.
struct BurstCase
{
    const char* address;
    // Comma-separated steps for successive requests; the last step holds for the requests that
    // remain, so "5,silent" answers the first of ten and drops nine.
    const char* rule;
    int received;
    double minAtLeast;     // minimum round trip, lower bound
    double jitterAtLeast;  // jitter, lower bound (-1: no jitter)
};

// Delays alternating between 10 and 60 ms differ by 50 from one reply to the next, so a jitter
// bound of 40 leaves some slack. Doubled replies count once, and a single reply gives no jitter,
// hence -1 in the last row.
const BurstCase kCases[] = {
    {"10.77.1.1", "5", 10, 5, 0},
    {"10.77.1.2", "5,5,silent,5,5,silent,5,5,silent,5", 7, 5, 0},
    {"10.77.1.3", "10,60,10,60,10,60,10,60,10,60", 10, 10, 40},
    {"10.77.1.4", "dup:5", 10, 5, 0},
    {"10.77.1.5", "silent", 0, 0, -1},
    {"10.77.1.6", "400", 0, 0, -1},  // every reply after the wait
    {"10.77.1.7", "badid:5", 0, 0, -1},
    {"10.77.1.8", "5,silent", 1, 5, -1},
};

class BurstInNamespaces : public ::testing::Test
{
protected:
    // The thread must be in the near namespace before a test opens sockets or starts programs,
    // since both take the network namespace of the thread that creates them. GTEST_SKIP returns
    // from SetUp and the test body does not run, so a machine without root or iproute2 skips
    // instead of failing.
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
        std::vector<std::string> rules;
        for (const BurstCase& c : kCases) rules.push_back(std::string(c.address) + "=" + c.rule);
        ASSERT_TRUE(lab_->StartResponder(rules));
    }

    std::unique_ptr<NetLab> lab_;
};

TEST_F(BurstInNamespaces, LossJitterAndRoundTripsOfEachPattern)
{
    std::vector<std::string> hosts;
    for (const BurstCase& c : kCases) hosts.push_back(c.address);
    // The .invalid domain is reserved and does not resolve, so this last host must yield an empty
    // result without shifting the others.
    hosts.push_back("nohost.invalid");
    const auto results = PingHostsBurst(hosts);
    // Fatal, because the loop below pairs results with cases by index.
    ASSERT_EQ(results.size(), hosts.size());
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const BurstCase& c = kCases[i];
        ASSERT_TRUE(results[i].has_value()) << c.address;
        const BurstFigures& f = *results[i];
        EXPECT_FALSE(f.socketError) << c.address;
        EXPECT_EQ(f.sent, kBurstRequests) << c.address;
        EXPECT_EQ(f.received, c.received) << c.address;
        // Seven replies to ten requests give 100.0 * 3 / 10 = 30 percent.
        EXPECT_DOUBLE_EQ(f.LossPercent(), 100.0 * (kBurstRequests - c.received) / kBurstRequests)
            << c.address;
        // Without replies the figures are empty optionals, so the loop moves on before the
        // dereferences below.
        if (c.received == 0) {
            EXPECT_FALSE(f.minimum || f.mean || f.maximum || f.jitter) << c.address;
            continue;
        }
        ASSERT_TRUE(f.minimum && f.mean && f.maximum) << c.address;
        EXPECT_GE(*f.minimum, c.minAtLeast) << c.address;
        EXPECT_LE(*f.minimum, *f.mean) << c.address;
        EXPECT_LE(*f.mean, *f.maximum) << c.address;
        // The longest delay among the answered rules is 60 ms, which leaves wide room for a loaded
        // machine.
        EXPECT_LT(*f.maximum, 250) << c.address;
        EXPECT_EQ(f.jitter.has_value(), c.jitterAtLeast >= 0) << c.address;
        if (f.jitter) EXPECT_GE(*f.jitter, c.jitterAtLeast) << c.address;
    }
    EXPECT_FALSE(results.back().has_value());
}

TEST_F(BurstInNamespaces, CliPrintsOneJsonObjectPerHost)
{
    // Only stdout is captured, so messages on stderr cannot end up among the JSON lines.
    const test::ProgramResult run =
        test::RunProgram({OMBRIX_CLI, "--json", "ping", "--burst", "4", "--interval", "10",
                          "10.77.1.2", "10.77.1.5", "nohost.invalid"});
    // A silent host and an unresolved one are results to report, not failures of the run.
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream lines(run.output);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["host"], "10.77.1.2");
    EXPECT_EQ(objects[0]["sent"], 4);
    EXPECT_EQ(objects[0]["received"], 3);  // the third request is dropped
    EXPECT_DOUBLE_EQ(objects[0]["loss"].get<double>(), 25.0);
    for (const char* key : {"min", "mean", "max", "jitter"})
        EXPECT_TRUE(objects[0][key].is_number()) << key;
    EXPECT_EQ(objects[1]["received"], 0);
    EXPECT_DOUBLE_EQ(objects[1]["loss"].get<double>(), 100.0);
    for (const char* key : {"min", "mean", "max", "jitter"})
        EXPECT_TRUE(objects[1][key].is_null()) << key;
    EXPECT_EQ(objects[2]["error"], "unresolved");
}

// The watched line's turns over a real socket with the kernel's arrival stamps: the turn that
// opens the socket waits for its own answer (the kernel may stamp only later arrivals), the next
// one sends the first request to be read later, and from then on each turn reads the answer to
// the request of the turn before, timed from its arrival, however long after it is read (here
// 300 ms: longer than the reply time limit).
TEST_F(BurstInNamespaces, WatchTurnsTimeTheAnswerOfTheTurnBefore)
{
    struct Case
    {
        const char* address;
        bool answered;
        double atLeast;
    };
    for (const Case& c :
         {Case{"10.77.1.1", true, 5}, Case{"10.77.1.5", false, 0}, Case{"10.77.1.6", false, 0}}) {
        WatchProbe probe;
        const WatchTurn first = probe.Turn(c.address);
        EXPECT_EQ(first.of, WatchTurn::Of::ThisTurn) << c.address;
        EXPECT_EQ(first.roundTrip.has_value(), c.answered) << c.address;
        EXPECT_EQ(probe.Turn(c.address).of, WatchTurn::Of::Nothing) << c.address;
        for (int turn = 0; turn < 2; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const WatchTurn got = probe.Turn(c.address);
            EXPECT_EQ(got.of, WatchTurn::Of::TurnBefore) << c.address;
            ASSERT_EQ(got.roundTrip.has_value(), c.answered) << c.address;
            if (!got.roundTrip) continue;
            EXPECT_GE(*got.roundTrip, c.atLeast) << c.address;
            EXPECT_LT(*got.roundTrip, 250) << c.address;
        }
    }
}

// A raw socket that lets only this process's echo replies through is never handed a reply to
// another identifier; one without the filter, beside it, sees that reply arrive.
TEST_F(BurstInNamespaces, OwnRepliesFilterDropsOtherIdentifiers)
{
    auto own = platform::IcmpSocket::Open(
        platform::IcmpSocketChoice::RawOnly, platform::IcmpReceiveBuffer::KernelDefault,
        platform::IcmpArrivalStamps::Off, platform::IcmpReplyFilter::OwnEchoReplies);
    auto all = platform::IcmpSocket::Open(platform::IcmpSocketChoice::RawOnly);
    ASSERT_TRUE(own && all);
    const platform::Ipv4Address host = platform::MakeIpv4(10, 77, 1, 1);
    std::array<std::uint8_t, kReplyBufferSize> buffer{};
    // Theirs, then ours: the witness reads until it has seen our reply.
    const auto foreign = static_cast<std::uint16_t>(platform::ProcessEchoIdentifier() ^ 0x5A5A);
    ASSERT_EQ(all->SendTo(host, BuildEchoRequest(foreign, 7, 0)), platform::IcmpIo::Done);
    ASSERT_EQ(all->SendTo(host, BuildEchoRequest(platform::ProcessEchoIdentifier(), 8, 0)),
              platform::IcmpIo::Done);
    std::vector<std::uint16_t> seenByAll;
    for (int i = 0; i < 200 && seenByAll.size() < 2; ++i) {
        if (!all->Wait(std::chrono::milliseconds(20), false).readable) continue;
        const platform::IcmpDatagram got = all->Receive(buffer);
        if (got.status != platform::IcmpIo::Done) continue;
        const EchoReplyFields reply = ReadEchoReply(
            std::span<const std::uint8_t>(buffer.data(), got.size), ReplyShape::WithIpHeader);
        if (got.from == host && reply.type == kIcmpEchoReply) seenByAll.push_back(reply.sequence);
    }
    ASSERT_EQ(seenByAll, (std::vector<std::uint16_t>{7, 8}));
    std::vector<std::uint16_t> seenByOwn;
    for (;;) {
        const platform::IcmpDatagram got = own->Receive(buffer);
        if (got.status != platform::IcmpIo::Done) break;
        const EchoReplyFields reply = ReadEchoReply(
            std::span<const std::uint8_t>(buffer.data(), got.size), ReplyShape::WithIpHeader);
        EXPECT_EQ(reply.identifier, platform::ProcessEchoIdentifier());
        if (got.from == host) seenByOwn.push_back(reply.sequence);
    }
    EXPECT_EQ(seenByOwn, std::vector<std::uint16_t>{8});
}

TEST(BurstCli, RefusesBadCounts)
{
    // A zero, non-numeric or too large count, a negative interval, and an interval without a burst
    // must each be refused. The address appended below is valid, so the exit code of 2 comes from
    // the options.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--burst", "0"},
                                                 {"--burst", "x"},
                                                 {"--burst", "101"},
                                                 {"--burst", "3", "--interval", "-1"},
                                                 {"--interval", "20"}}) {
        std::vector<std::string> argv = {OMBRIX_CLI, "ping"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("127.0.0.1");
        EXPECT_EQ(test::RunProgram(argv, true).exitCode, 2) << args[0] << " " << args[1];
    }
}

}  // namespace
}  // namespace ombrix::net
