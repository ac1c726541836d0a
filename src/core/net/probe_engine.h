#pragma once
// Echo probes of a list of addresses, all in flight together over one transport. Each address
// runs the same two attempts, judged by the same rules, as a probe of that address alone:
//   an attempt builds a request (next sequence number, send time), has 250 ms to send it and
//   then 250 ms for the reply; the reply must be an echo reply from the probed address with
//   the attempt's sequence number (and, when the transport keeps ours, our identifier);
//   its round-trip, on the monotonic clock and rounded up to whole milliseconds, is the result
//   when it is below 250 ms; a slower one ends the attempt.
// Results: 1 ... 249 ms, 250 (no acceptable reply in two attempts), 501 (socket error; a
// failing send ends that address at once, a failing receive or wait ends every address still
// open). Datagrams that match no open attempt are read and dropped.

#include "core/net/probe_clock.h"
#include "core/net/probe_transport.h"
#include "core/platform/ipv4_address.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ombrix::net {

inline constexpr int kRoundTripUnresolved = 0;
inline constexpr int kRoundTripNoReply = 250;
inline constexpr int kRoundTripSocketError = 501;
inline constexpr int kProbeAttempts = 2;
inline constexpr std::chrono::milliseconds kProbeSendTimeout{250};
inline constexpr std::chrono::milliseconds kProbeReceiveTimeout{250};

// Called once for each target as soon as its result is final, with the target's position.
using ProbeFinished = std::function<void(std::size_t target, int result)>;

// One result per target, in the targets' order. `lastDatagram`, when not empty, receives every
// datagram read (zero-padded to its size), so afterwards it holds the last one. `finished`, when
// set, runs on the calling thread between the engine's steps: it must return quickly, as every
// probe still open waits for it.
std::vector<int> RunEchoProbes(std::span<const platform::Ipv4Address> targets,
                               ProbeTransport& transport, ProbeClock& clock,
                               std::uint16_t identifier, std::span<std::uint8_t> lastDatagram = {},
                               const ProbeFinished& finished = {});

}  // namespace ombrix::net
