/*
 * Runs a list of echo probes on one thread with a single wait loop. Run starts an attempt for each
 * target, then repeats four steps: end attempts whose time is up, send what is queued, wait, read
 * replies. A probe goes from Sending to Receiving to Done, or back to Sending for its second
 * attempt. Entries of the send queue and the deadline heap are not removed when they lose their
 * meaning; each carries the stamp its probe had when queued, and one that no longer matches is
 * skipped. Replies find their probe through a map keyed by address and sequence number.
 */
#include "core/net/probe_engine.h"

#include "core/common/trace.h"
#include "core/net/echo_sequence.h"
#include "core/net/icmp_echo.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <queue>
#include <unordered_map>

namespace ombrix::net {
namespace {

using TimePoint = ProbeClock::time_point;

// Replies taken per wake-up before deadlines are looked at again.
constexpr int kReadsPerWake = 256;

// Sending includes the time spent in the queue; Done is final, with the result set and open_
// reduced.
enum class Phase
{
    Sending,
    Receiving,
    Done
};

struct Probe
{
    platform::Ipv4Address address;
    Phase phase = Phase::Sending;
    int attempt = 0;
    unsigned stamp = 0;  // changes with every phase, so stale queue entries are recognised
    bool built = false;  // the attempt's request exists (sequence number taken)
    std::uint16_t sequence = 0;
    EchoRequest request{};
    // The round trip counts from here, so time spent blocked in the transport is included.
    TimePoint builtAt{};
    int result = kRoundTripNoReply;
};

struct DeadlineEntry
{
    TimePoint when;
    std::size_t index;
    unsigned stamp;

    bool operator>(const DeadlineEntry& other) const { return when > other.when; }
};

class EchoProbeEngine
{
public:
    EchoProbeEngine(std::span<const platform::Ipv4Address> targets, ProbeTransport& transport,
                    ProbeClock& clock, std::uint16_t identifier,
                    std::span<std::uint8_t> lastDatagram, const ProbeFinished& finished)
        : transport_(transport),
          clock_(clock),
          identifier_(identifier),
          shape_(transport.Shape()),
          lastDatagram_(lastDatagram),
          finished_(finished)
    {
        probes_.resize(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) probes_[i].address = targets[i];
        open_ = probes_.size();
    }

    std::vector<int> Run()
    {
        const TimePoint start = clock_.Now();
        for (std::size_t i = 0; i < probes_.size(); ++i) BeginAttempt(i, start);
        while (open_ > 0) {
            ExpireDeadlines(clock_.Now());
            // Comes after the expiry step, so that an attempt begun there can go out in the same
            // round. Failing sends may finish the last open probes, hence the check below.
            SendWaiting();
            if (open_ == 0) break;
            // Write readiness is asked for only while a request is blocked; otherwise a writable
            // socket would end each wait at once.
            const platform::IcmpWait wait =
                transport_.WaitUntil(NextDeadline(), !sendQueue_.empty());
            if (wait.failed) {
                FailOpenProbes();
                break;
            }
            // Replies are read before deadlines are looked at again, so one already waiting when
            // its deadline passes is still judged.
            if (wait.readable) ReadReplies();
        }
        std::vector<int> results;
        results.reserve(probes_.size());
        for (const Probe& probe : probes_) results.push_back(probe.result);
        return results;
    }

private:
    // The address sits above the 16 bits of the sequence number: address value 0x0A000001 with
    // sequence 5 gives 0x0A0000010005.
    static std::uint64_t Key(platform::Ipv4Address address, std::uint16_t sequence)
    {
        return (std::uint64_t{address.value} << 16) | sequence;
    }

    // The current phase of the probe ends at `when` unless something ends it earlier.
    void SetDeadline(std::size_t index, TimePoint when)
    {
        deadlines_.push({when, index, probes_[index].stamp});
    }

    // Queues the attempt's request; it is built when its turn to be sent comes, so that its
    // send time is taken right before it goes out.
    void BeginAttempt(std::size_t index, TimePoint now)
    {
        Probe& probe = probes_[index];
        ++probe.attempt;
        // Makes older queue entries of this probe stale; it must come before the two pushes below,
        // which copy the stamp.
        ++probe.stamp;
        probe.phase = Phase::Sending;
        probe.built = false;
        SetDeadline(index, now + kProbeSendTimeout);
        sendQueue_.push_back({index, probe.stamp});
    }

    // Runs once per attempt: a request the transport could not take yet is tried again with the
    // same sequence number and send time.
    void Build(Probe& probe)
    {
        const TimePoint now = clock_.Now();
        probe.sequence = TakeEchoSequence();
        probe.builtAt = now;
        probe.request = BuildEchoRequest(identifier_, probe.sequence, EchoTick(now));
        probe.built = true;
        if (common::TraceEnabled()) common::Trace(EchoRequestTrace());
    }

    // Must run while the phase is still Receiving, so callers use it before they change the phase.
    void StopAwaiting(std::size_t index)
    {
        const Probe& probe = probes_[index];
        if (probe.phase != Phase::Receiving) return;
        const auto found = awaiting_.find(Key(probe.address, probe.sequence));
        if (found != awaiting_.end() && found->second == index) awaiting_.erase(found);
    }

    // The attempt ended without an accepted reply.
    void EndAttempt(std::size_t index, TimePoint now)
    {
        StopAwaiting(index);
        if (probes_[index].attempt < kProbeAttempts)
            BeginAttempt(index, now);
        else
            Finish(index, kRoundTripNoReply);
    }

    // Must run at most once for each probe, because open_ is unsigned and decides when Run ends.
    // The probe's state is final before the callback runs.
    void Finish(std::size_t index, int result)
    {
        StopAwaiting(index);
        Probe& probe = probes_[index];
        probe.phase = Phase::Done;
        ++probe.stamp;
        probe.result = result;
        --open_;
        if (finished_) finished_(index, result);
    }

    void FailOpenProbes()
    {
        for (std::size_t i = 0; i < probes_.size(); ++i)
            if (probes_[i].phase != Phase::Done) Finish(i, kRoundTripSocketError);
    }

    // Sends waiting requests in list order; stops at the first the transport cannot take yet.
    void SendWaiting()
    {
        while (!sendQueue_.empty()) {
            // A copy, as pop_front destroys the entry while the index is still needed.
            const auto [index, stamp] = sendQueue_.front();
            Probe& probe = probes_[index];
            if (probe.stamp != stamp || probe.phase != Phase::Sending) {
                sendQueue_.pop_front();
                continue;
            }
            if (!probe.built) Build(probe);
            const platform::IcmpIo sent = transport_.Send(probe.address, probe.request);
            // The request stays at the front, already built, until the transport takes it or its
            // send time runs out.
            if (sent == platform::IcmpIo::WouldBlock) return;
            sendQueue_.pop_front();
            if (sent == platform::IcmpIo::Failed) {
                Finish(index, kRoundTripSocketError);
                continue;
            }
            // The new stamp makes the send deadline stale before the receive deadline is set.
            ++probe.stamp;
            probe.phase = Phase::Receiving;
            awaiting_[Key(probe.address, probe.sequence)] = index;
            SetDeadline(index, clock_.Now() + kProbeReceiveTimeout);
        }
    }

    void ExpireDeadlines(TimePoint now)
    {
        while (!deadlines_.empty() && deadlines_.top().when <= now) {
            // Copied because EndAttempt may push onto the heap. A new deadline lies 250 ms after
            // `now`, so this loop cannot expire it in the same call.
            const DeadlineEntry entry = deadlines_.top();
            deadlines_.pop();
            const Probe& probe = probes_[entry.index];
            if (probe.stamp != entry.stamp || probe.phase == Phase::Done) continue;
            EndAttempt(entry.index, now);
        }
    }

    // Drops stale entries on the way, as they would wake the loop for nothing. Each open probe has
    // one current entry, so a deadline is found while open_ is above zero.
    TimePoint NextDeadline()
    {
        while (!deadlines_.empty()) {
            const DeadlineEntry& entry = deadlines_.top();
            const Probe& probe = probes_[entry.index];
            if (probe.stamp == entry.stamp && probe.phase != Phase::Done) return entry.when;
            deadlines_.pop();
        }
        return clock_.Now();
    }

    void ReadReplies()
    {
        for (int read = 0; read < kReadsPerWake; ++read) {
            const platform::IcmpDatagram got = transport_.Receive(buffer_);
            if (got.status == platform::IcmpIo::WouldBlock) return;
            if (got.status == platform::IcmpIo::Failed) {
                FailOpenProbes();
                return;
            }
            const TimePoint now = clock_.Now();
            const std::size_t size = std::min(got.size, buffer_.size());
            if (!lastDatagram_.empty()) {
                // Clears what a longer datagram before this one left behind.
                std::fill(lastDatagram_.begin(), lastDatagram_.end(), std::uint8_t{0});
                std::memcpy(lastDatagram_.data(), buffer_.data(),
                            std::min(size, lastDatagram_.size()));
            }
            Judge(std::span<const std::uint8_t>(buffer_.data(), size), got.from, now);
        }
    }

    void Judge(std::span<const std::uint8_t> datagram, platform::Ipv4Address from, TimePoint now)
    {
        if (datagram.empty()) return;
        common::Trace(EchoReplyTrace());
        const EchoReplyFields reply = ReadEchoReply(datagram, shape_);
        if (reply.tooShort) {
            if (common::TraceEnabled()) common::Trace(ShortReplyTrace(datagram.size()));
            return;
        }
        if (reply.type != kIcmpEchoReply) return;
        if (shape_ == ReplyShape::WithIpHeader && reply.identifier != identifier_) return;
        const auto found = awaiting_.find(Key(from, reply.sequence));
        if (found == awaiting_.end()) return;
        const std::size_t index = found->second;
        const int roundTrip = RoundTripMilliseconds(now - probes_[index].builtAt);
        // A request built at 0 ms, sent at 100 and answered at 270 is within its receive time but
        // too slow, so the attempt ends.
        if (roundTrip < kRoundTripNoReply)
            Finish(index, roundTrip);
        else
            EndAttempt(index, now);
    }

    struct QueuedSend
    {
        std::size_t index;
        unsigned stamp;
    };

    ProbeTransport& transport_;
    ProbeClock& clock_;
    const std::uint16_t identifier_;
    const ReplyShape shape_;
    std::span<std::uint8_t> lastDatagram_;
    const ProbeFinished& finished_;
    std::vector<Probe> probes_;
    std::size_t open_ = 0;
    std::deque<QueuedSend> sendQueue_;
    std::priority_queue<DeadlineEntry, std::vector<DeadlineEntry>, std::greater<>> deadlines_;
    // Holds probes in the Receiving phase only; StopAwaiting removes them, so a late reply to an
    // ended attempt finds nothing.
    std::unordered_map<std::uint64_t, std::size_t> awaiting_;
    std::array<std::uint8_t, kReplyBufferSize> buffer_{};
};

}  // namespace

std::vector<int> RunEchoProbes(std::span<const platform::Ipv4Address> targets,
                               ProbeTransport& transport, ProbeClock& clock,
                               std::uint16_t identifier, std::span<std::uint8_t> lastDatagram,
                               const ProbeFinished& finished)
{
    if (targets.empty()) return {};
    EchoProbeEngine engine(targets, transport, clock, identifier, lastDatagram, finished);
    return engine.Run();
}

}  // namespace ombrix::net
