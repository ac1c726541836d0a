// Wall time of probing 200 addresses: the probe engine (PingHosts), the single probe called
// once per address (PingHost in a loop), and fping, on the same hosts. Half the addresses are
// answered by the echo responder after 5 ... 120 ms, half stay silent. Needs root: the hosts
// live in network namespaces of the benchmark's own.
//
// Then a burst of 10 requests 20 ms apart to the same 200 addresses (PingHostsBurst), against
// its floor: the last request leaves 9 x 20 ms after the first and waits 250 ms.
//
//   ombrix_probe_bench [--skip-sequential] [--rounds N]

#include "net_lab.h"

#include "core/net/burst_ping.h"
#include "core/net/icmp_echo.h"
#include "core/net/ping_host.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ombrix::test::NetLab;

// Kept even, as half of it is printed both as the answering and as the silent count, and MakeHosts
// spreads the delays over that half.
constexpr int kAddresses = 200;
constexpr double kProbeWindowMs = 250;

struct Host
{
    std::string address;
    int delayMs;  // -1: silent
};

// Even indexes answer and odd ones stay silent, so the two kinds alternate through the address
// list. The order matters: results are later matched to hosts by index.
std::vector<Host> MakeHosts()
{
    std::vector<Host> hosts;
    int answering = 0;
    for (int i = 0; i < kAddresses; ++i) {
        Host host;
        host.address = "10.77." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
        host.delayMs = -1;
        if (i % 2 == 0) {
            // Spreads the delays evenly in whole milliseconds: the first answering host gets 5,
            // the one numbered 50 gets 5 + 5750 / 99 = 63, and the last, numbered 99, gets 120.
            host.delayMs = 5 + (115 * answering) / (kAddresses / 2 - 1);
            ++answering;
        }
        hosts.push_back(host);
    }
    return hosts;
}

// Times one call on the steady clock, which changes to the system time do not disturb. The work
// hands its results out through captured references.
template <typename Work>
double TimeMs(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// How many results are what the host does: at least its delay and below 250, or 250.
int CountRight(const std::vector<Host>& hosts, const std::vector<int>& results)
{
    int right = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const int value = results[i];
        // A silent host must give exactly 250. An answering one is wrong at 250, and also below
        // its delay, since no true reply can arrive sooner.
        if (hosts[i].delayMs < 0 ? value == 250 : value >= hosts[i].delayMs && value < 250) ++right;
    }
    return right;
}

// Sorts a copy, so the caller's rounds keep the order in which they are printed later. Needs at
// least one value; for an even count it takes the upper of the two middle ones, index 2 of 4.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    bool sequential = true;
    int rounds = 5;
    // Arguments it does not know are passed over. The round count is raised to at least 1, also
    // when the text is not a number, because the median and the slowest round need a value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-sequential") == 0)
            sequential = false;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }

    NetLab lab;
    if (!lab.problem().empty()) {
        std::fprintf(stderr, "probe bench: %s\n", lab.problem().c_str());
        return 1;
    }
    const std::vector<Host> hosts = MakeHosts();
    std::vector<std::string> rules;
    std::vector<std::string> addresses;
    // The longest delay given to a host, 120 ms here; it goes into the physical limit below.
    int slowest = 0;
    for (const Host& host : hosts) {
        addresses.push_back(host.address);
        if (host.delayMs >= 0) {
            rules.push_back(host.address + "=" + std::to_string(host.delayMs));
            slowest = std::max(slowest, host.delayMs);
        }
    }
    // The near side is entered before the responder is started, and a failure there skips the
    // start. Silent hosts have no rule in the list.
    if (!lab.EnterNear() || !lab.StartResponder(rules)) {
        std::fprintf(stderr, "probe bench: cannot start the echo responder\n");
        return 1;
    }

    std::vector<double> engineTimes;
    // Starts at the full count and keeps the lowest of the rounds, so a single bad round shows in
    // the table even if the median time looks good.
    int engineRight = kAddresses;
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> results;
        engineTimes.push_back(TimeMs([&] { results = ombrix::net::PingHosts(addresses); }));
        engineRight = std::min(engineRight, CountRight(hosts, results));
    }

    double sequentialMs = 0;
    int sequentialRight = 0;
    if (sequential) {
        std::vector<int> results;
        // One reply buffer serves all the calls in turn, so its set-up is not part of the measured
        // time.
        std::array<std::uint8_t, ombrix::net::kReplyBufferSize> reply{};
        // Measured once rather than per round: each silent address costs its full wait, and here
        // the waits add up instead of overlapping.
        sequentialMs = TimeMs([&] {
            for (const std::string& address : addresses)
                results.push_back(ombrix::net::PingHost(address, reply));
        });
        sequentialRight = CountRight(hosts, results);
    }

    // fping as asked, and once more without its 10 ms gap between any two packets.
    const auto timeFping = [&](std::vector<std::string> options) {
        // Two requests per address with a 250 ms time-out and no pause between an address's
        // packets, to match the engine's work; -q leaves only the summary.
        std::vector<std::string> argv = {"fping", "-c", "2", "-t", "250", "-p", "0", "-q"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), addresses.begin(), addresses.end());
        int exitCode = -1;
        const double ms = TimeMs([&] { exitCode = ombrix::test::RunProgram(argv, true).exitCode; });
        // fping exits with a non-zero status when some hosts do not answer, which half of these
        // never do, so only a negative code is taken as a failed run. The -1 then marks the
        // missing figure.
        return exitCode < 0 ? -1.0 : ms;
    };
    const double fpingMs = timeFping({});
    const double fpingNoGapMs = timeFping({"-i", "0"});

    // Two probe windows in a row plus the slowest answer: 2 x 250 + 120 = 620 ms. The "/ limit"
    // column divides by this, so 1.00 would be the ideal.
    const double limit = 2 * kProbeWindowMs + slowest;
    // The median is the base of the "/ PingHosts" column: a method at 3.00 there took three times
    // as long as the engine.
    const double engine = Median(engineTimes);
    const double engineWorst = *std::max_element(engineTimes.begin(), engineTimes.end());
    std::printf("probe of %d addresses (%d answering after 5 ... %d ms, %d silent)\n", kAddresses,
                kAddresses / 2, slowest, kAddresses / 2);
    std::printf("physical limit (2 x 250 ms + slowest round-trip): %.0f ms\n\n", limit);
    std::printf("%-36s %12s %12s %12s %8s\n", "method", "wall ms", "/ limit", "/ PingHosts",
                "right");
    std::printf("%-36s %12.1f %12.2f %12.2f %5d/%d\n", "PingHosts (median of rounds)", engine,
                engine / limit, 1.0, engineRight, kAddresses);
    std::printf("%-36s %12.1f %12.2f %12.2f\n", "PingHosts (slowest round)", engineWorst,
                engineWorst / limit, engineWorst / engine);
    if (sequential)
        std::printf("%-36s %12.1f %12.2f %12.2f %5d/%d\n", "PingHost, one after another",
                    sequentialMs, sequentialMs / limit, sequentialMs / engine, sequentialRight,
                    kAddresses);
    // A negative time prints n/a instead of ratios. The "right" column stays empty because only
    // fping's exit code is looked at, not its answers.
    const auto fpingRow = [&](const char* name, double ms) {
        if (ms < 0)
            std::printf("%-36s %12s\n", name, "n/a");
        else
            std::printf("%-36s %12.1f %12.2f %12.2f\n", name, ms, ms / limit, ms / engine);
    };
    fpingRow("fping -c 2 -t 250 -p 0", fpingMs);
    fpingRow("fping -c 2 -t 250 -p 0 -i 0", fpingNoGapMs);
    std::printf("\nPingHosts rounds:");
    for (const double t : engineTimes) std::printf(" %.1f", t);
    std::printf(" ms\n");
    if (sequential) std::printf("sequential / PingHosts: %.1fx faster\n", sequentialMs / engine);

    const ombrix::net::BurstSettings burst;
    // The settings are the defaults of BurstSettings. With 10 requests 20 ms apart and a 250 ms
    // wait, this gives 9 x 20 + 250 = 430 ms.
    const double burstFloor = static_cast<double>((burst.requests - 1) * burst.interval.count() +
                                                  ombrix::net::kBurstReplyTimeout.count());
    std::vector<double> burstTimes;
    int burstRight = kAddresses;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::optional<ombrix::net::BurstFigures>> figures;
        burstTimes.push_back(
            TimeMs([&] { figures = ombrix::net::PingHostsBurst(addresses, burst); }));
        int right = 0;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            // An answering host is right only if every request of the burst came back, a silent
            // one only if none did. A host without figures counts as wrong, even a silent one.
            const int expected = hosts[i].delayMs < 0 ? 0 : burst.requests;
            if (figures[i] && figures[i]->received == expected) ++right;
        }
        // As with the single probes, the worst round is the one reported.
        burstRight = std::min(burstRight, right);
    }
    const double burstMedian = Median(burstTimes);
    std::printf("\nburst of %d x %lld ms to %d addresses (%d silent)\n", burst.requests,
                static_cast<long long>(burst.interval.count()), kAddresses, kAddresses / 2);
    std::printf("floor (%d x %lld ms + 250 ms): %.0f ms\n", burst.requests - 1,
                static_cast<long long>(burst.interval.count()), burstFloor);
    std::printf("%-36s %12.1f %12.2f %12s %5d/%d\n", "PingHostsBurst (median of rounds)",
                burstMedian, burstMedian / burstFloor, "", burstRight, kAddresses);
    return 0;
}
