#pragma once
// A probe clock that moves only when told, and a transport that answers echo requests from a
// script on that clock: the probe engine's rules checked without sockets and without waiting.

#include "core/net/icmp_echo.h"
#include "core/net/probe_clock.h"
#include "core/net/probe_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace ombrix::test {

using namespace std::chrono_literals;

// The n-th address of the scripted hosts, 10.77.0.0/16.
inline platform::Ipv4Address ScriptedHost(int n)
{
    // Splits n over the last two octets: 300 gives 10.77.1.44. Addresses are distinct for n from 0
    // to 65535.
    return platform::MakeIpv4(10, 77, static_cast<std::uint8_t>(n / 256),
                              static_cast<std::uint8_t>(n % 256));
}

// A clock that moves only when the test sets it.
class ManualClock final : public net::ProbeClock
{
public:
    ManualClock() : ProbeClock([this] { return now_; }) {}
    void Set(time_point when) { now_ = std::max(now_, when); }
    std::chrono::nanoseconds Elapsed() const { return now_ - start_; }
    time_point start() const { return start_; }

private:
    // Well after the epoch, so that a default time_point, such as the initial sendBlockedUntil_,
    // lies in the past.
    time_point start_ = time_point(std::chrono::hours(1000));
    // Initialised from start_, which must stay declared before it.
    time_point now_ = start_;
};

// What the far side does with one request to an address.
struct Answer
{
    std::optional<std::chrono::nanoseconds> delay;  // nothing: silent
    bool failSend = false;                          // the send itself fails
    bool wrongIdentifier = false;
    bool wrongSequence = false;
    std::optional<platform::Ipv4Address> fromOther;  // answered by another address
    std::uint8_t type = net::kIcmpEchoReply;
    std::optional<std::size_t> icmpBytes;  // cut the reply's ICMP part to this size
    int copies = 1;                        // further copies follow 1 ms apart

    static Answer After(std::chrono::nanoseconds d)
    {
        Answer answer;
        answer.delay = d;
        return answer;
    }
    static Answer Silent() { return Answer{}; }
};

// A request that went out. Blocked and failed sends leave no record.
struct SentRequest
{
    net::ProbeClock::time_point when;
    platform::Ipv4Address to;
    std::vector<std::uint8_t> bytes;
};

class ScriptedNetwork final : public net::ProbeTransport
{
public:
    // With `stamps` each datagram received says how long it waited since it arrived.
    ScriptedNetwork(ManualClock& clock, net::ReplyShape shape, bool stamps = false)
        : clock_(clock), shape_(shape), stamps_(stamps)
    {}

    // The answers to the first, second, ... request to `address`; later ones repeat the last.
    void Script(platform::Ipv4Address address, std::vector<Answer> answers)
    {
        script_[address.value] = std::move(answers);
    }
    // A datagram that arrives at `after` from the start, unasked.
    void Inject(std::chrono::nanoseconds after, platform::Ipv4Address from,
                std::vector<std::uint8_t> bytes)
    {
        arrivals_.push_back({clock_.start() + after, from, std::move(bytes)});
    }
    void BlockSendsUntil(std::chrono::nanoseconds after)
    {
        sendBlockedUntil_ = clock_.start() + after;
    }
    void FailReceiveAt(std::chrono::nanoseconds after) { receiveFailsAt_ = clock_.start() + after; }
    // The first `count` datagrams received come without a stamp, as a new socket's may.
    void LeaveFirstUnstamped(int count) { unstamped_ = count; }

    const std::vector<SentRequest>& sent() const { return sent_; }

    net::ReplyShape Shape() const override { return shape_; }
    bool StampsArrivals() const override { return stamps_; }

    platform::IcmpIo Send(platform::Ipv4Address to, std::span<const std::uint8_t> message) override
    {
        // A blocked send returns before the count goes up, so the retry still gets the same answer
        // of the script. A send scripted to fail has used up its answer.
        if (clock_.Now() < sendBlockedUntil_) return platform::IcmpIo::WouldBlock;
        const std::size_t ordinal = requestsTo_[to.value]++;
        const Answer answer = AnswerFor(to, ordinal);
        if (answer.failSend) return platform::IcmpIo::Failed;
        sent_.push_back({clock_.Now(), to, {message.begin(), message.end()}});
        // With a delay of 20 ms and 3 copies, replies fall due 20, 21 and 22 ms after the send.
        // Without a delay nothing is queued, yet the request is recorded and reported as done.
        if (answer.delay)
            for (int copy = 0; copy < answer.copies; ++copy)
                arrivals_.push_back({clock_.Now() + *answer.delay + copy * 1ms,
                                     answer.fromOther.value_or(to), MakeReply(message, answer)});
        return platform::IcmpIo::Done;
    }

    platform::IcmpDatagram Receive(std::span<std::uint8_t> buffer) override
    {
        ++receives_;
        if (receiveFailsAt_ && clock_.Now() >= *receiveFailsAt_)
            return Status(platform::IcmpIo::Failed);
        const auto due = NextArrival();
        if (due == arrivals_.end() || due->when > clock_.Now())
            return Status(platform::IcmpIo::WouldBlock);
        const Arrival arrival = *due;
        arrivals_.erase(due);
        const std::size_t size = std::min(arrival.bytes.size(), buffer.size());
        std::memcpy(buffer.data(), arrival.bytes.data(), size);
        platform::IcmpDatagram datagram{platform::IcmpIo::Done, size, arrival.from, std::nullopt};
        if (stamps_ && unstamped_ > 0)
            --unstamped_;
        else if (stamps_)
            datagram.waited = clock_.Now() - arrival.when;
        return datagram;
    }

    platform::IcmpWait WaitUntil(net::ProbeClock::time_point deadline, bool forWrite) override
    {
        ++waits_;
        const bool canSend = clock_.Now() >= sendBlockedUntil_;
        // When the caller wants to write and can, the clock stands still, as the wait would end at
        // once. Otherwise it moves to the earliest of the deadline, the end of a send block (if
        // writing is wanted), the next arrival and the receive failure.
        if (!(forWrite && canSend)) {
            // Sleep until the first thing that happens.
            auto event = deadline;
            if (forWrite) event = std::min(event, sendBlockedUntil_);
            const auto due = NextArrival();
            if (due != arrivals_.end()) event = std::min(event, due->when);
            if (receiveFailsAt_) event = std::min(event, *receiveFailsAt_);
            clock_.Set(event);
        }
        platform::IcmpWait wait;
        const auto due = NextArrival();
        // A receive failure counts as readable, so that the caller goes on to Receive and meets it
        // there.
        wait.readable = (due != arrivals_.end() && due->when <= clock_.Now()) ||
                        (receiveFailsAt_ && clock_.Now() >= *receiveFailsAt_);
        wait.writable = forWrite && clock_.Now() >= sendBlockedUntil_;
        return wait;
    }

    int waits() const { return waits_; }
    // Reads asked for, the ones that found nothing included.
    int receives() const { return receives_; }

private:
    struct Arrival
    {
        net::ProbeClock::time_point when;
        platform::Ipv4Address from;
        std::vector<std::uint8_t> bytes;
    };

    static platform::IcmpDatagram Status(platform::IcmpIo io)
    {
        platform::IcmpDatagram datagram;
        datagram.status = io;
        return datagram;
    }

    Answer AnswerFor(platform::Ipv4Address to, std::size_t ordinal) const
    {
        const auto found = script_.find(to.value);
        if (found == script_.end() || found->second.empty()) return Answer::Silent();
        // Ordinals past the end are held at the last answer: with two answers, requests 0, 1, 2
        // and 3 get entries 0, 1, 1 and 1. The check for an empty list above keeps size() - 1 from
        // wrapping round.
        return found->second[std::min(ordinal, found->second.size() - 1)];
    }

    std::vector<Arrival>::iterator NextArrival()
    {
        // Of entries due at the same time min_element gives the first, so they are delivered in
        // the order they were queued. An empty queue gives end(), which callers must test before
        // use.
        return std::min_element(arrivals_.begin(), arrivals_.end(),
                                [](const Arrival& a, const Arrival& b) { return a.when < b.when; });
    }

    std::vector<std::uint8_t> MakeReply(std::span<const std::uint8_t> request,
                                        const Answer& answer) const
    {
        // Starts from the request's own bytes, so identifier, sequence and payload match unless
        // they are altered below.
        std::vector<std::uint8_t> icmp(request.begin(), request.end());
        icmp[0] = answer.type;
        // In an echo message the identifier begins at byte 4 and the sequence number at byte 6.
        // Changing one byte by XOR with a non-zero value is certain to make the field differ.
        if (answer.wrongIdentifier) icmp[4] ^= 0x5A;
        if (answer.wrongSequence) icmp[6] ^= 0x01;
        // The cut comes after the edits, which index up to byte 6 and would otherwise reach past
        // the end of a short reply.
        if (answer.icmpBytes) icmp.resize(*answer.icmpBytes);
        if (shape_ == net::ReplyShape::IcmpOnly) return icmp;
        // 0x45 means IP version 4 with a header of 5 words of 4 bytes, which are the 20 bytes put
        // in front. The other header fields stay zero.
        std::vector<std::uint8_t> datagram(20, 0);
        datagram[0] = 0x45;
        datagram.insert(datagram.end(), icmp.begin(), icmp.end());
        return datagram;
    }

    ManualClock& clock_;
    net::ReplyShape shape_;
    bool stamps_;
    std::map<std::uint32_t, std::vector<Answer>> script_;
    std::map<std::uint32_t, std::size_t> requestsTo_;
    std::vector<Arrival> arrivals_;
    std::vector<SentRequest> sent_;
    net::ProbeClock::time_point sendBlockedUntil_{};
    std::optional<net::ProbeClock::time_point> receiveFailsAt_;
    int waits_ = 0;
    int receives_ = 0;
    int unstamped_ = 0;
};

}  // namespace ombrix::test

namespace ombrix::net {

// The probe tests' names for the scripted network's parts.
using test::Answer;
using test::ManualClock;
using test::ScriptedNetwork;

// The n-th scripted host.
inline platform::Ipv4Address Host(int n)
{
    return test::ScriptedHost(n);
}

}  // namespace ombrix::net
