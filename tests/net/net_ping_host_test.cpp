// PingHost and PingHosts against hosts of the test's own: the far namespace's echo responder
// answers each address as its rule says.

#include "net_lab.h"

#include "core/common/trace.h"
#include "core/net/echo_sequence.h"
#include "core/net/icmp_echo.h"
#include "core/net/ping_host.h"
#include "core/platform/icmp_socket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace ombrix::net {
namespace {

using test::NetLab;

// Rules of the responder, and what each address must give. An answering address gives at
// least its delay; the upper end of 1 ... 249 is the probe's own window.
struct HostCase
{
    const char* address;
    const char* rule;  // nullptr: no rule, silent
    int expected;      // exact value, or -1 for "answered"
    // Lower bound in milliseconds for a row whose expected is -1; rows with an exact value leave
    // it unused.
    int atLeast = 1;   // for answered ones
};

const HostCase kHosts[] = {
    {"10.77.0.1", "30", -1, 30},
    {"10.77.0.2", "0", -1, 1},  // sub-millisecond: still an answer, never 0 or 250
    {"10.77.0.3", "silent", 250},
    {"10.77.0.4", "400", 250},  // every reply too late
    {"10.77.0.5", "silent,20", -1, 20},
    {"10.77.0.6", "badid:10", 250},
    {"10.77.0.7", "badseq:10", 250},
    {"10.77.0.8", "type=8:10", 250},
    {"10.77.0.9", "from=10.77.0.99:10", 250},
    {"10.77.0.10", "short:10", 250},
    {"10.77.0.11", nullptr, 250},
    {"10.99.0.1", nullptr, 501},  // no route in the near namespace: the send fails
    {"", nullptr, 0},
    {"nohost.invalid", nullptr, 0},
    {"10.77.0.256", nullptr, 0},
};

std::vector<std::string> Rules()
{
    std::vector<std::string> rules;
    for (const HostCase& host : kHosts)
        if (host.rule) rules.push_back(std::string(host.address) + "=" + host.rule);
    return rules;
}

// An exact row must match to the number. An answered row may take any value from atLeast up to
// 249, so the 30 ms host passes with 30 or 47 but fails with 250, the value of a host without a
// valid answer.
void ExpectValue(const HostCase& host, int value)
{
    if (host.expected >= 0) {
        EXPECT_EQ(value, host.expected) << host.address;
    } else {
        EXPECT_GE(value, host.atLeast) << host.address;
        EXPECT_LT(value, 250) << host.address;
    }
}

// One request as the responder logged it, with the fields in the order it prints them. It copies
// identifier and sequence out of the packet without swapping bytes, so they compare directly with
// the numbers of this process.
struct LogLine
{
    std::string destination;
    unsigned identifier = 0;
    unsigned sequence = 0;
    std::size_t bytes = 0;
    std::string checksum;
    std::string fill;
};

std::vector<LogLine> ReadLog(const std::string& path)
{
    std::vector<LogLine> lines;
    std::ifstream in(path);
    LogLine line;
    // Reading stops at the first incomplete line, and a file that can't be opened gives an empty
    // list. The responder flushes each line before it queues the reply, so an answered request is
    // already in the log.
    while (in >> line.destination >> line.identifier >> line.sequence >> line.bytes >>
           line.checksum >> line.fill)
        lines.push_back(line);
    return lines;
}

class RecordingSink final : public common::TraceSink
{
public:
    // Pieces are joined as they come, so a test compares the whole text however the writer splits
    // it.
    void Write(std::string_view text) override { text_ += text; }
    std::string text_;
};

// Each test gets a fresh lab and responder, so the log starts empty and every rule starts again at
// its first action.
class PingInNamespaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        // The skip returns from SetUp and keeps the test body from running, so lab_ is used only
        // when the lab was built.
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
        ASSERT_TRUE(lab_->StartResponder(Rules()));
    }

    std::unique_ptr<NetLab> lab_;
    std::array<std::uint8_t, kReplyBufferSize> reply_{};
};

TEST_F(PingInNamespaces, PingHostGivesTheValueOfEachKindOfHost)
{
    for (const HostCase& host : kHosts) ExpectValue(host, PingHost(host.address, reply_));
}

TEST_F(PingInNamespaces, PingHostsGivesEveryAddressThePingHostValueInOrder)
{
    std::vector<std::string> hosts;
    for (const HostCase& host : kHosts) hosts.push_back(host.address);
    hosts.push_back("10.77.0.1");  // the same address twice is probed twice
    const std::vector<int> together = PingHosts(hosts);
    ASSERT_EQ(together.size(), hosts.size());
    for (std::size_t i = 0; i < std::size(kHosts); ++i) {
        ExpectValue(kHosts[i], together[i]);
        // The deterministic values are the very ones PingHost gives.
        if (kHosts[i].expected >= 0) {
            // Only exact rows are probed again: a measured round trip differs from run to run, and
            // "silent,20" has already used up its silent action.
            EXPECT_EQ(together[i], PingHost(kHosts[i].address, reply_)) << kHosts[i].address;
        }
    }
    ExpectValue(kHosts[0], together.back());
}

TEST_F(PingInNamespaces, RequestOnTheWireIs212BytesWithOurIdentifierAndFill)
{
    SetNextEchoSequence(4000);
    ASSERT_LT(PingHost("10.77.0.1", reply_), 250);
    const auto log = ReadLog(lab_->logPath());
    // A single line also shows that an answered host is not asked a second time.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].destination, "10.77.0.1");
    EXPECT_EQ(log[0].identifier, platform::ProcessEchoIdentifier());
    // The low 16 bits of the process id: 70000 would give 4464.
    EXPECT_EQ(log[0].identifier, static_cast<unsigned>(::getpid() & 0xFFFF));
    EXPECT_EQ(log[0].sequence, 4000u);
    EXPECT_EQ(log[0].bytes, kEchoRequestSize);
    EXPECT_EQ(log[0].checksum, "ok");
    EXPECT_EQ(log[0].fill, "ok");
}

TEST_F(PingInNamespaces, ReplyBufferHoldsTheWholeDatagramFromARawSocket)
{
    // A non-zero pattern makes bytes the probe never wrote stand out in the checks below.
    reply_.fill(0xEE);
    ASSERT_LT(PingHost("10.77.0.1", reply_), 250);
    EXPECT_EQ(reply_[0] & 0xF0, 0x40);
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, so the ICMP message
    // starts at index 20.
    const std::size_t header = (reply_[0] & 0x0F) * 4u;
    EXPECT_EQ(reply_[header], kIcmpEchoReply);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply_[header + 12]), 200), EchoFill());
    // The first byte after the datagram must have been changed from 0xEE to 0 by the probe.
    EXPECT_EQ(reply_[header + kEchoRequestSize], 0);
}

TEST_F(PingInNamespaces, SequenceNumbersFollowEachOtherAndWrapToZero)
{
    // The answered host takes 65534; the two requests to the silent one take 65535 and then 0.
    SetNextEchoSequence(65534);
    PingHost("10.77.0.1", reply_);
    PingHost("10.77.0.3", reply_);  // silent: two requests
    const auto log = ReadLog(lab_->logPath());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].sequence, 65534u);
    EXPECT_EQ(log[1].sequence, 65535u);
    EXPECT_EQ(log[2].sequence, 0u);
}

TEST_F(PingInNamespaces, TraceShowsRequestsRepliesAndShortReplies)
{
    auto sink = std::make_shared<RecordingSink>();
    common::SetTraceSink(sink);
    const int value = PingHost("10.77.0.10", reply_);
    // The sink is global to the process, so it is taken out before the checks and can't collect
    // text from later tests. The local pointer keeps the recorded text alive.
    common::SetTraceSink(nullptr);
    EXPECT_EQ(value, 250);
    const std::string request = "(IcmpData)\r\n" + std::string(EchoFill()) + "\r\n";
    // 28 bytes are the 20-byte IP header plus the 8 bytes of ICMP that "short" leaves. The short
    // reply does not count as an answer, so the request goes out twice and the trace shows the
    // pair twice.
    EXPECT_EQ(sink->text_, request + "(IcmpHeader)\r\nReply 28 bytes Too few\r\n" + request +
                               "(IcmpHeader)\r\nReply 28 bytes Too few\r\n");
}

TEST_F(PingInNamespaces, DatagramSocketWhenAllowedGivesTheSameValues)
{
    // The kernel allows ICMP datagram sockets only to groups in this range, which here takes in
    // every group id.
    ASSERT_TRUE(lab_->WriteSysctl(lab_->nearName(), "net/ipv4/ping_group_range", "0 2147483647"));
    const ProbeSettings datagram{platform::IcmpSocketChoice::DatagramOnly, {}};
    for (const HostCase& host : kHosts) ExpectValue(host, PingHost(host.address, reply_, datagram));

    // The datagram socket hands back the ICMP message alone.
    reply_.fill(0xEE);
    ASSERT_LT(PingHost("10.77.0.1", reply_, datagram), 250);
    EXPECT_EQ(reply_[0], kIcmpEchoReply);
    // With no IP header in front, the fill starts right after the first 12 bytes of the message.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply_[12]), 200), EchoFill());

    std::vector<std::string> hosts;
    for (const HostCase& host : kHosts) hosts.push_back(host.address);
    const std::vector<int> together = PingHosts(hosts, datagram);
    for (std::size_t i = 0; i < std::size(kHosts); ++i) ExpectValue(kHosts[i], together[i]);
}

TEST_F(PingInNamespaces, NoSocketAllowedGives501ForEveryResolvableHost)
{
    // A range whose low end is above its high end holds no group, so opening the datagram socket
    // fails.
    ASSERT_TRUE(lab_->WriteSysctl(lab_->nearName(), "net/ipv4/ping_group_range", "1 0"));
    const ProbeSettings datagram{platform::IcmpSocketChoice::DatagramOnly, {}};
    EXPECT_EQ(PingHost("10.77.0.1", reply_, datagram), 501);
    EXPECT_EQ(PingHost("", reply_, datagram), 0);
    // The empty name keeps its 0 and its place in the list, although no socket can be opened for
    // its neighbours.
    EXPECT_EQ(PingHosts({"10.77.0.1", "", "10.77.0.3"}, datagram), (std::vector<int>{501, 0, 501}));
}

TEST_F(PingInNamespaces, ListsProbedFromSeveralThreadsAtOnce)
{
    const std::vector<std::string> hosts = {"10.77.0.1", "10.77.0.3", "10.77.0.5", "10.77.0.6"};
    // Sized before the threads start, so the references they hold stay valid and each thread
    // writes only its own element.
    std::vector<std::vector<int>> results(3);
    std::vector<std::thread> threads;
    // New threads inherit the network namespace of the thread that creates them, so these also
    // probe from the near side.
    for (auto& result : results)
        threads.emplace_back([&hosts, &result] { result = PingHosts(hosts); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), 4u);
        EXPECT_GE(result[0], 30);
        EXPECT_LT(result[0], 250);
        EXPECT_EQ(result[1], 250);
        EXPECT_GE(result[2], 20);
        EXPECT_LT(result[2], 250);
        EXPECT_EQ(result[3], 250);
    }
}

}  // namespace
}  // namespace ombrix::net
