#include "core/catalogue/catalogue_remeasure.h"

#include "core/net/ping_host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ombrix::catalogue {

void RemeasureCatalogue(Catalogue& catalogue, const ProbeFunction& probe,
                        const MeasureProgress& progress)
{
    AddressList addresses = catalogue.Addresses();
    const ServerList servers = catalogue.Servers();

    // The lines behind each address, which count as measured together with it.
    std::vector<std::size_t> lines(addresses.size(), 0);
    for (const ServerRecord& record : servers) {
        const auto entry =
            std::find_if(addresses.begin(), addresses.end(),
                         [&record](const AddressEntry& e) { return e.address == record.address; });
        if (entry != addresses.end()) ++lines[static_cast<std::size_t>(entry - addresses.begin())];
    }
    std::size_t measured = 0;
    const auto count = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) measured += lines[i];
        if (progress) progress(measured, servers.size());
    };

    std::vector<std::string> hosts;
    hosts.reserve(addresses.size());
    for (const AddressEntry& entry : addresses) hosts.push_back(entry.address);

    if (!probe) {
        net::ProbeSettings settings;
        settings.finished = [&count](std::size_t host, int) { count(host, host + 1); };
        const std::vector<int> rtts = net::PingHosts(hosts, settings);
        for (std::size_t i = 0; i < rtts.size() && i < addresses.size(); ++i)
            addresses[i].rtt = rtts[i];
    } else {
        for (std::size_t start = 0; start < hosts.size(); start += kProbeBatchSize) {
            const std::size_t end = std::min(hosts.size(), start + kProbeBatchSize);
            const std::vector<std::string> batch(hosts.begin() + static_cast<long>(start),
                                                 hosts.begin() + static_cast<long>(end));
            const std::vector<int> rtts = probe(batch);
            for (std::size_t k = 0; k < rtts.size() && start + k < end; ++k)
                addresses[start + k].rtt = rtts[k];
            count(start, end);
        }
    }

    SortAddressTable(addresses);
    ServerList regrouped = ReorderServerTable(servers, addresses);
    catalogue.SetTables(std::move(regrouped), std::move(addresses));
}

}  // namespace ombrix::catalogue
