/*
 * Runs echo bursts to the hosts that have an address and returns the figures in the order of the
 * host list. The addresses are packed into targets while positions keeps each one's index in that
 * list, and the figures are written back through it; entries of hosts without an address stay
 * empty.
 */
#include "core/net/burst_ping.h"

#include "core/net/icmp_probe_transport.h"
#include "core/platform/host_lookup.h"

namespace ombrix::net {

std::vector<std::optional<BurstFigures>> PingHostsBurst(const std::vector<std::string>& hosts,
                                                        const BurstSettings& settings,
                                                        platform::IcmpSocketChoice socketChoice)
{
    std::vector<std::optional<BurstFigures>> results(hosts.size());
    std::vector<platform::Ipv4Address> targets;
    std::vector<std::size_t> positions;
    const std::vector<platform::HostLookup> addresses = platform::LookUpHosts(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (addresses[i]) {
            targets.push_back(*addresses[i]);
            positions.push_back(i);
        }
    }
    // Comes before the socket is opened, so a list without a single address never reports a socket
    // error.
    if (targets.empty()) return results;
    std::optional<platform::IcmpSocket> socket = platform::IcmpSocket::Open(socketChoice);
    if (!socket) {
        BurstFigures failed;
        failed.socketError = true;
        for (const std::size_t position : positions) results[position] = failed;
        return results;
    }
    IcmpProbeTransport transport(*socket, SteadyProbeClock());
    const std::vector<BurstFigures> figures = RunEchoBursts(
        targets, transport, SteadyProbeClock(), platform::ProcessEchoIdentifier(), settings);
    // With no address for the second of three hosts, positions holds 0 and 2, and figures[1] goes
    // to results[2].
    for (std::size_t i = 0; i < positions.size(); ++i) results[positions[i]] = figures[i];
    return results;
}

}  // namespace ombrix::net
