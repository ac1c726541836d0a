#pragma once
// A burst of echo requests to each of a list of addresses, all addresses in flight at once:
// request k of every address is due `interval` × k after the start, and the burst ends when
// every request has been answered or the last one sent has waited 250 ms for its reply.
//
// A reply counts when it is an echo reply from the probed address carrying one of its
// requests' sequence numbers (and, on a raw socket, our identifier) and arrives within 250 ms
// of that request; a second reply to the same request, or one that comes later, counts for
// nothing. Round trips are kept at the monotonic clock's resolution, in milliseconds.
//
// Per address: requests sent, replies, loss, the minimum / mean / maximum round trip and the
// jitter: the mean absolute difference between the round trips of consecutive answered
// requests (the interarrival jitter of RTP without its smoothing).

#include "core/net/probe_clock.h"
#include "core/net/probe_transport.h"
#include "core/platform/ipv4_address.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ombrix::net {

inline constexpr int kBurstRequests = 10;
inline constexpr std::chrono::milliseconds kBurstInterval{20};
inline constexpr std::chrono::milliseconds kBurstReplyTimeout{250};
// Limits of what a caller may ask for, so that a burst always ends within seconds.
inline constexpr int kBurstMaxRequests = 100;
inline constexpr std::chrono::milliseconds kBurstMaxInterval{1000};

struct BurstSettings
{
    int requests = kBurstRequests;
    std::chrono::milliseconds interval = kBurstInterval;
};

struct BurstFigures
{
    int sent = 0;      // requests handed to the socket, or tried when the send failed
    int received = 0;  // requests answered in time
    bool socketError = false;
    // Milliseconds; empty when no reply came (jitter: fewer than two replies).
    std::optional<double> minimum;
    std::optional<double> mean;
    std::optional<double> maximum;
    std::optional<double> jitter;

    // Per cent of the requests sent that got no reply; 100 when nothing could be sent.
    double LossPercent() const;
};

// Figures computed from the round trips of one address's requests in the order they were
// sent (empty: no reply). Exposed for the tests of the formulas.
BurstFigures FiguresOf(std::span<const std::optional<double>> roundTrips);

// Clamps a caller's settings to 1 ... kBurstMaxRequests requests and 0 ... kBurstMaxInterval.
BurstSettings BoundedBurst(BurstSettings settings);

// One set of figures per target, in the targets' order.
std::vector<BurstFigures> RunEchoBursts(std::span<const platform::Ipv4Address> targets,
                                        ProbeTransport& transport, ProbeClock& clock,
                                        std::uint16_t identifier, const BurstSettings& settings);

}  // namespace ombrix::net
