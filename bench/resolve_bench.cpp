// Wall time of a measurement whose lines are named by 200 host names that never resolve: the
// name server of the benchmark's own reads every question and answers none. Beside the names
// are 20 addresses for the probe itself (10 answered by the echo responder after 5 ... 120 ms,
// 10 silent), measured alone first: the measurement must end within that probe time plus the
// names' time limit. Optionally the same names looked up one after another with the C
// library's resolver (getaddrinfo, its own defaults), as the measurement did before. Needs
// root: the hosts, the name server and its resolv.conf live in namespaces of the benchmark's
// own.
//
//   ombrix_resolve_bench [--rounds N] [--getaddrinfo N]

#include "dns_responder.h"
#include "net_lab.h"
#include "resolver_files.h"

#include "core/net/ping_host.h"
#include "core/platform/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNames = 200;
constexpr int kAddresses = 20;
constexpr const char* kNameServer = "127.0.0.1";

template <typename Work>
double TimeMs(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    int sequentialNames = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--getaddrinfo") == 0 && i + 1 < argc)
            sequentialNames = std::clamp(std::atoi(argv[++i]), 0, kNames);
    }

    ombrix::test::NetLab lab;
    if (!lab.problem().empty()) {
        std::fprintf(stderr, "resolve bench: %s\n", lab.problem().c_str());
        return 1;
    }
    std::vector<std::string> rules;
    std::vector<std::string> addresses;
    for (int i = 0; i < kAddresses; ++i) {
        addresses.push_back("10.77.0." + std::to_string(1 + i));
        if (i % 2 == 0)
            rules.push_back(addresses.back() + "=" + std::to_string(5 + 115 * (i / 2) / 9));
    }
    if (!lab.EnterNear() || !lab.StartResponder(rules)) {
        std::fprintf(stderr, "resolve bench: cannot start the echo responder\n");
        return 1;
    }
    ombrix::test::DnsResponder server(kNameServer, {.silentForAll = true});
    ombrix::test::ResolverFiles files(ombrix::test::ResolvConfFor(kNameServer),
                                      "127.0.0.1 localhost\n");
    if (!server.problem().empty() || !files.problem().empty()) {
        std::fprintf(stderr, "resolve bench: %s%s\n", server.problem().c_str(),
                     files.problem().c_str());
        return 1;
    }

    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back("line-" + std::to_string(i) + ".ombrix.test");
    std::vector<std::string> catalogue = names;
    catalogue.insert(catalogue.end(), addresses.begin(), addresses.end());

    std::vector<double> probeTimes;
    std::vector<double> lookupTimes;
    std::vector<double> measurementTimes;
    int unresolved = kNames;
    for (int round = 0; round < rounds; ++round) {
        probeTimes.push_back(TimeMs([&] { ombrix::net::PingHosts(addresses); }));
        lookupTimes.push_back(TimeMs([&] { ombrix::platform::LookUpHosts(names); }));
        std::vector<int> results;
        measurementTimes.push_back(TimeMs([&] { results = ombrix::net::PingHosts(catalogue); }));
        unresolved = std::min(
            unresolved, static_cast<int>(std::count(results.begin(), results.begin() + kNames, 0)));
    }

    const double limitMs = static_cast<double>(ombrix::platform::kHostLookupTimeLimit.count());
    const double probe = Median(probeTimes);
    const double measurement = Median(measurementTimes);
    std::printf("measurement of %d never-resolving names and %d addresses (silent name server)\n",
                kNames, kAddresses);
    std::printf("%-44s %10s\n", "", "wall ms");
    std::printf("%-44s %10.1f\n", "probe of the addresses alone (median)", probe);
    std::printf("%-44s %10.1f\n", "LookUpHosts of the names alone (median)", Median(lookupTimes));
    std::printf("%-44s %10.1f\n", "measurement, names and addresses (median)", measurement);
    std::printf("%-44s %10.1f\n", "measurement (slowest round)",
                *std::max_element(measurementTimes.begin(), measurementTimes.end()));
    std::printf("%-44s %10.1f\n", "target: probe + name time limit", probe + limitMs);
    std::printf("names measured 0 (unresolved): %d/%d in every round\n", unresolved, kNames);

    if (sequentialNames > 0) {
        // The former way, for comparison: one name after another with the C library's defaults.
        const double ms = TimeMs([&] {
            for (int i = 0; i < sequentialNames; ++i) {
                addrinfo hints{};
                hints.ai_family = AF_INET;
                hints.ai_socktype = SOCK_RAW;
                addrinfo* list = nullptr;
                if (::getaddrinfo(names[static_cast<std::size_t>(i)].c_str(), nullptr, &hints,
                                  &list) == 0)
                    ::freeaddrinfo(list);
            }
        });
        std::printf(
            "getaddrinfo, %d names one after another: %.1f ms (%.1f ms a name; %d names "
            "would take %.0f s)\n",
            sequentialNames, ms, ms / sequentialNames, kNames,
            ms / sequentialNames * kNames / 1000);
    }
    return 0;
}
