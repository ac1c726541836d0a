#pragma once
// The ICMP echo probe: round-trip time to one host (PingHost) or to a whole list of hosts at
// once (PingHosts). Both block their thread; PingHosts takes about as long as its slowest
// address, at most about half a second, plus the name look-up: all names of the list at once,
// at most 2 s (platform::kHostLookupTimeLimit) however many never resolve.
//
// Results: 0 the text is neither a name resolved within the time limit nor an IPv4 address
// (nothing is sent);
// 1 ... 249 round-trip in milliseconds; 250 no acceptable reply in two attempts; 501 no ICMP
// socket could be opened, or a socket error other than a time-out.

#include "core/platform/icmp_socket.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ombrix::net {

struct ProbeSettings
{
    platform::IcmpSocketChoice socket = platform::IcmpSocketChoice::RawThenDatagram;
    // PingHosts only: called on the probing thread once for each host as soon as its result is
    // final, with the host's position in the list. It must return quickly: the probes still
    // in flight wait for it.
    std::function<void(std::size_t host, int result)> finished;
};

// `reply` (normally kReplyBufferSize bytes of the caller's) holds the last datagram received:
// with its IPv4 header from a raw socket, the ICMP message alone from a datagram socket.
int PingHost(const std::string& host, std::span<std::uint8_t> reply,
             const ProbeSettings& settings = {});

// One result per host, in the list's order, each the value PingHost would give for it.
std::vector<int> PingHosts(const std::vector<std::string>& hosts,
                           const ProbeSettings& settings = {});

}  // namespace ombrix::net
