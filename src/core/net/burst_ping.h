#pragma once
// Echo bursts to a list of hosts over a real ICMP socket: the hosts' names are looked up, then
// every address takes its burst at once. Blocks its thread for about the burst's length
// (requests × interval) plus 250 ms, after the look-up.

#include "core/net/burst_probe.h"
#include "core/platform/icmp_socket.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrix::net {

// One entry per host, in the list's order; nothing for a host with no address (nothing is
// sent to it). When no ICMP socket can be opened every host's figures carry `socketError`.
std::vector<std::optional<BurstFigures>> PingHostsBurst(
    const std::vector<std::string>& hosts, const BurstSettings& settings = {},
    platform::IcmpSocketChoice socket = platform::IcmpSocketChoice::RawThenDatagram);

}  // namespace ombrix::net
