/*
 * Sends timed rounds of echo requests to a list of addresses through one transport, matches the
 * replies and condenses the round trips into figures. RunEchoBursts builds an engine for one call;
 * its Run loop queues due rounds, gives up overdue sends, sends what the socket takes, then waits
 * and reads. A sent request is entered in a map where address and sequence number lead its reply
 * back to it. A count of open requests, lowered as they are answered or given up, lets the loop
 * stop early. It all runs on the calling thread, so the engine holds no lock.
 */
#include "core/net/burst_probe.h"

#include "core/net/echo_sequence.h"
#include "core/net/icmp_echo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace ombrix::net {
namespace {

using TimePoint = ProbeClock::time_point;

// Replies taken per wake-up before the schedule is looked at again.
constexpr int kReadsPerWake = 256;

struct Request
{
    bool sent = false;
    bool closed = false;  // answered, or no longer waited for
    std::uint16_t sequence = 0;
    TimePoint sentAt{};
    std::optional<double> roundTrip;
};

struct Target
{
    platform::Ipv4Address address;
    std::vector<Request> requests;
    int sent = 0;
    bool socketError = false;
};

// Refers to its request by indexes into targets_ and Target::requests; both vectors keep their
// size after the constructor.
struct QueuedSend
{
    std::size_t target;
    int request;
    TimePoint due;
};

double Milliseconds(std::chrono::nanoseconds elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Good for one burst: nothing resets open_ or nextRound_, so a second Run needs a new engine.
// Transport and clock are held by reference and must outlive it.
class EchoBurstEngine
{
public:
    EchoBurstEngine(std::span<const platform::Ipv4Address> targets, ProbeTransport& transport,
                    ProbeClock& clock, std::uint16_t identifier, const BurstSettings& settings)
        : transport_(transport),
          clock_(clock),
          identifier_(identifier),
          shape_(transport.Shape()),
          settings_(BoundedBurst(settings))
    {
        targets_.resize(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            targets_[i].address = targets[i];
            targets_[i].requests.resize(static_cast<std::size_t>(settings_.requests));
        }
        // With 3 targets and 10 requests this starts at 30; Close takes it down one request at a
        // time.
        open_ = targets.size() * static_cast<std::size_t>(settings_.requests);
    }

    std::vector<BurstFigures> Run()
    {
        start_ = clock_.Now();
        while (true) {
            const TimePoint now = clock_.Now();
            // Queueing comes before dropping, so a round that is already too old when the loop
            // gets to it is given up in the same pass instead of being sent late.
            QueueDueRounds(now);
            DropStaleSends(now);
            SendWaiting();
            // The clock is read again because the sends above may have taken time.
            if (Finished(clock_.Now())) break;
            // The second argument tells the transport whether sends are still queued, so that it
            // can also wake when the socket takes data again.
            const platform::IcmpWait wait = transport_.WaitUntil(NextWake(), !sendQueue_.empty());
            if (wait.failed) {
                FailAll();
                break;
            }
            if (wait.readable && !ReadReplies()) break;
        }
        std::vector<BurstFigures> figures;
        figures.reserve(targets_.size());
        for (const Target& target : targets_) {
            std::vector<std::optional<double>> roundTrips;
            for (const Request& request : target.requests)
                if (request.sent) roundTrips.push_back(request.roundTrip);
            BurstFigures result = FiguresOf(roundTrips);
            result.sent = target.sent;
            result.socketError = target.socketError;
            figures.push_back(result);
        }
        return figures;
    }

private:
    static std::uint64_t Key(platform::Ipv4Address address, std::uint16_t sequence)
    {
        // The low 16 bits hold the sequence number: address value 0x0A000001 with sequence 5 gives
        // 0x0A0000010005.
        return (std::uint64_t{address.value} << 16) | sequence;
    }

    TimePoint RoundDue(int round) const { return start_ + settings_.interval * round; }

    void QueueDueRounds(TimePoint now)
    {
        // Catches up after a late wake-up: at 45 ms with a 20 ms interval, rounds 0, 1 and 2 are
        // due. Each entry keeps its scheduled time, not the current one, so its give-up limit does
        // not shift.
        while (nextRound_ < settings_.requests && RoundDue(nextRound_) <= now) {
            for (std::size_t i = 0; i < targets_.size(); ++i)
                if (!targets_[i].socketError)
                    sendQueue_.push_back({i, nextRound_, RoundDue(nextRound_)});
            ++nextRound_;
        }
    }

    // A request the socket would not take within the reply time of its due time is given up
    // as lost, as the single probe gives up an attempt it could not send.
    void DropStaleSends(TimePoint now)
    {
        // Rounds are queued in order of due time, so the front is the oldest and checking it is
        // enough. A request due at 40 ms goes at 290 ms.
        while (!sendQueue_.empty() && sendQueue_.front().due + kBurstReplyTimeout <= now) {
            const QueuedSend stale = sendQueue_.front();
            sendQueue_.pop_front();
            Target& target = targets_[stale.target];
            // FailTarget has already closed this address's requests; they are not counted as sent.
            if (target.socketError) continue;
            Request& request = target.requests[static_cast<std::size_t>(stale.request)];
            // Counted as sent although it never left, so that it shows up as loss.
            request.sent = true;
            request.sentAt = stale.due;
            ++target.sent;
            Close(request);
            // An earlier request may have left after this one's due time; the maximum keeps
            // lastSendAt_ from moving back.
            lastSendAt_ = std::max(lastSendAt_, stale.due);
        }
    }

    void SendWaiting()
    {
        while (!sendQueue_.empty()) {
            const QueuedSend next = sendQueue_.front();
            Target& target = targets_[next.target];
            if (target.socketError) {
                sendQueue_.pop_front();
                continue;
            }
            Request& request = target.requests[static_cast<std::size_t>(next.request)];
            // Built for every try, so that the time a request carries is the time it left.
            const std::uint16_t sequence = TakeEchoSequence();
            const TimePoint now = clock_.Now();
            const EchoRequest message = BuildEchoRequest(identifier_, sequence, EchoTick(now));
            const platform::IcmpIo io = transport_.Send(target.address, message);
            // The entry stays at the front for the next pass and nothing is recorded, but the
            // sequence number is used up, so an address's numbers may have gaps.
            if (io == platform::IcmpIo::WouldBlock) return;
            sendQueue_.pop_front();
            request.sent = true;
            request.sequence = sequence;
            request.sentAt = now;
            ++target.sent;
            lastSendAt_ = std::max(lastSendAt_, now);
            if (io == platform::IcmpIo::Failed) {
                FailTarget(next.target);
                continue;
            }
            // Entered only after the send, which is early enough because replies are read later on
            // this same thread.
            awaiting_[Key(target.address, request.sequence)] = {next.target, next.request};
        }
    }

    // A failing send ends its address: its own requests still queued are not sent.
    void FailTarget(std::size_t index)
    {
        Target& target = targets_[index];
        target.socketError = true;
        // Closes requests of rounds still to come as well, so that a dead address does not hold
        // the burst open. Entries in awaiting_ remain, and a timely reply to an earlier request is
        // still recorded.
        for (Request& request : target.requests) Close(request);
    }

    // Leaves the requests open, since Run ends its loop right after either call. Round trips
    // already measured are kept.
    void FailAll()
    {
        for (Target& target : targets_) target.socketError = true;
    }

    void Close(Request& request)
    {
        // A request closed by FailTarget may still be answered; without this check open_ would
        // drop twice for it and the unsigned count could wrap.
        if (request.closed) return;
        request.closed = true;
        --open_;
    }

    bool AllQueued() const { return nextRound_ >= settings_.requests && sendQueue_.empty(); }

    bool Finished(TimePoint now) const
    {
        // Reached before the last round when every address has failed or been answered in full.
        if (open_ == 0) return true;
        // With the default settings and timely sends, the last round leaves at 180 ms, so an
        // unanswered burst ends at 430 ms.
        return AllQueued() && now >= lastSendAt_ + kBurstReplyTimeout;
    }

    // The next moment something is due: a round to queue, a send to give up, the burst's end.
    TimePoint NextWake() const
    {
        // Takes the earliest of the moments that apply. Until all rounds are queued and sent,
        // either a round or a queued send supplies one.
        std::optional<TimePoint> wake;
        const auto consider = [&wake](TimePoint when) {
            wake = wake ? std::min(*wake, when) : when;
        };
        if (!sendQueue_.empty()) consider(sendQueue_.front().due + kBurstReplyTimeout);
        if (nextRound_ < settings_.requests) consider(RoundDue(nextRound_));
        if (AllQueued()) consider(lastSendAt_ + kBurstReplyTimeout);
        return wake.value_or(clock_.Now());
    }

    // False when the socket failed.
    bool ReadReplies()
    {
        for (int read = 0; read < kReadsPerWake; ++read) {
            const platform::IcmpDatagram got = transport_.Receive(buffer_);
            if (got.status == platform::IcmpIo::WouldBlock) return true;
            if (got.status == platform::IcmpIo::Failed) {
                FailAll();
                return false;
            }
            // Keeps the span inside the buffer even if the reported size is larger.
            const std::size_t size = std::min(got.size, buffer_.size());
            Judge(std::span<const std::uint8_t>(buffer_.data(), size), got.from, clock_.Now());
        }
        return true;
    }

    void Judge(std::span<const std::uint8_t> datagram, platform::Ipv4Address from, TimePoint now)
    {
        if (datagram.empty()) return;
        const EchoReplyFields reply = ReadEchoReply(datagram, shape_);
        if (reply.tooShort || reply.type != kIcmpEchoReply) return;
        // In the other reply shape the identifier is not compared; address and sequence number
        // alone decide.
        if (shape_ == ReplyShape::WithIpHeader && reply.identifier != identifier_) return;
        const auto found = awaiting_.find(Key(from, reply.sequence));
        if (found == awaiting_.end()) return;
        const auto [index, ordinal] = found->second;
        Request& request = targets_[index].requests[static_cast<std::size_t>(ordinal)];
        awaiting_.erase(found);  // a duplicate finds nothing
        const auto elapsed = now - request.sentAt;
        // Exactly 250 ms is already late. The request is not closed, so the burst then ends by
        // time rather than by open_ reaching zero.
        if (elapsed >= kBurstReplyTimeout) return;  // late: the request stays lost
        request.roundTrip = Milliseconds(elapsed);
        Close(request);
    }

    ProbeTransport& transport_;
    ProbeClock& clock_;
    const std::uint16_t identifier_;
    const ReplyShape shape_;
    // Already bounded, so every target has at least one request.
    const BurstSettings settings_;
    std::vector<Target> targets_;
    std::size_t open_ = 0;  // requests neither answered nor given up yet
    TimePoint start_{};
    TimePoint lastSendAt_{};
    int nextRound_ = 0;
    std::deque<QueuedSend> sendQueue_;
    // From Key to the target's index and the request's index within it.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, int>> awaiting_;
    std::array<std::uint8_t, kReplyBufferSize> buffer_{};
};

}  // namespace

double BurstFigures::LossPercent() const
{
    if (sent <= 0) return 100.0;
    // 10 sent and 7 received give 30.
    return 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent);
}

// Goes through the round trips once, skipping lost ones. For 10, none, 14, 11 it gives sent 4,
// received 3, minimum 10, maximum 14, mean 35 / 3 and jitter (4 + 3) / 2 = 3.5.
BurstFigures FiguresOf(std::span<const std::optional<double>> roundTrips)
{
    BurstFigures figures;
    figures.sent = static_cast<int>(roundTrips.size());
    double sum = 0;
    double differences = 0;
    int pairs = 0;
    std::optional<double> previous;
    for (const std::optional<double>& roundTrip : roundTrips) {
        if (!roundTrip) continue;
        ++figures.received;
        sum += *roundTrip;
        figures.minimum = std::min(figures.minimum.value_or(*roundTrip), *roundTrip);
        figures.maximum = std::max(figures.maximum.value_or(*roundTrip), *roundTrip);
        if (previous) {
            differences += std::abs(*roundTrip - *previous);
            ++pairs;
        }
        // Not reached for a lost request, so the next difference spans the gap: 10 and 14 form a
        // pair in the example.
        previous = roundTrip;
    }
    if (figures.received > 0) figures.mean = sum / figures.received;
    if (pairs > 0) figures.jitter = differences / pairs;
    return figures;
}

// 0 requests become 1 and 5000 become 100; a negative interval becomes 0, which makes all rounds
// due at once.
BurstSettings BoundedBurst(BurstSettings settings)
{
    settings.requests = std::clamp(settings.requests, 1, kBurstMaxRequests);
    settings.interval =
        std::clamp(settings.interval, std::chrono::milliseconds{0}, kBurstMaxInterval);
    return settings;
}

std::vector<BurstFigures> RunEchoBursts(std::span<const platform::Ipv4Address> targets,
                                        ProbeTransport& transport, ProbeClock& clock,
                                        std::uint16_t identifier, const BurstSettings& settings)
{
    if (targets.empty()) return {};
    EchoBurstEngine engine(targets, transport, clock, identifier, settings);
    return engine.Run();
}

}  // namespace ombrix::net
