/*
 * Resolves host names, opens one ICMP socket per call and runs the echo probes over it, turning
 * each failure into a result code. The engine sees only resolved addresses, so PingHosts maps its
 * target indexes back to the caller's host indexes.
 */
#include "core/net/ping_host.h"

#include "core/net/icmp_probe_transport.h"
#include "core/net/probe_engine.h"
#include "core/platform/host_lookup.h"

#include <algorithm>
#include <optional>

namespace ombrix::net {

int PingHost(const std::string& host, std::span<std::uint8_t> reply, const ProbeSettings& settings)
{
    const std::optional<platform::Ipv4Address> address = platform::LookupIpv4(host);
    if (!address) return kRoundTripUnresolved;
    std::optional<platform::IcmpSocket> socket = platform::IcmpSocket::Open(settings.socket);
    if (!socket) return kRoundTripSocketError;
    // Cleared only once the lookup and the socket have succeeded; on either failure the caller's
    // buffer keeps its contents.
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    IcmpProbeTransport transport(*socket, SteadyProbeClock());
    const platform::Ipv4Address targets[] = {*address};
    return RunEchoProbes(targets, transport, SteadyProbeClock(), platform::ProcessEchoIdentifier(),
                         reply)
        .front();
}

std::vector<int> PingHosts(const std::vector<std::string>& hosts, const ProbeSettings& settings)
{
    // Starting from the unresolved code means only hosts with an address need writing later.
    std::vector<int> results(hosts.size(), kRoundTripUnresolved);
    const auto report = [&settings](std::size_t host, int result) {
        if (settings.finished) settings.finished(host, result);
    };
    // Every name at once: those that never resolve cost the list one time limit together.
    const std::vector<platform::HostLookup> addresses = platform::LookUpHosts(hosts);
    std::vector<platform::Ipv4Address> targets;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (addresses[i]) {
            targets.push_back(*addresses[i]);
            // positions[t] is the host index of target t: if the second of three names fails,
            // positions is {0, 2} and target 1 is host 2.
            positions.push_back(i);
        } else {
            report(i, kRoundTripUnresolved);
        }
    }
    // Unresolved hosts have already been reported here, so no socket is opened when nothing is
    // left to probe.
    if (targets.empty()) return results;
    std::optional<platform::IcmpSocket> socket = platform::IcmpSocket::Open(settings.socket);
    if (!socket) {
        for (const std::size_t position : positions) {
            results[position] = kRoundTripSocketError;
            report(position, kRoundTripSocketError);
        }
        return results;
    }
    IcmpProbeTransport transport(*socket, SteadyProbeClock());
    const ProbeFinished finished = [&](std::size_t target, int result) {
        report(positions[target], result);
    };
    // Without a caller's callback the engine gets an empty one. The lambda captures locals by
    // reference, which holds because measured is complete before they go out of scope.
    const std::vector<int> measured =
        RunEchoProbes(targets, transport, SteadyProbeClock(), platform::ProcessEchoIdentifier(), {},
                      settings.finished ? finished : ProbeFinished());
    for (std::size_t i = 0; i < positions.size(); ++i) results[positions[i]] = measured[i];
    return results;
}

}  // namespace ombrix::net
