// A new measurement of the whole catalogue: every address probed again, sorted, the records
// regrouped, and the progress counted in lines.

#include "core/catalog/catalogue_remeasure.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::catalog {
namespace {

using Progress = std::vector<std::pair<std::size_t, std::size_t>>;

// Records named after their address; address i carries i + 1 lines.
void FillTables(Catalogue& catalogue, const std::vector<std::string>& addresses, int oldRtt)
{
    ServerList servers;
    AddressList entries;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        entries.push_back({addresses[i], oldRtt});
        for (std::size_t line = 0; line <= i; ++line)
            servers.push_back(
                {addresses[i] + "#" + std::to_string(line), addresses[i], "1", "3", oldRtt});
    }
    catalogue.SetTables(std::move(servers), std::move(entries));
}

TEST(RemeasureCatalogue, ProbesEveryAddressInBatchesSortsAndRegroups)
{
    // Twenty addresses: batches of 8, 8 and 4; the round-trip falls with the position, and one
    // address does not resolve.
    std::vector<std::string> addresses;
    std::map<std::string, int> rtts;
    for (int i = 0; i < 20; ++i) {
        addresses.push_back("10.1.0." + std::to_string(i + 1));
        rtts[addresses.back()] = 200 - i;
    }
    rtts["10.1.0.11"] = 0;
    Catalogue catalogue;
    FillTables(catalogue, addresses, 40);

    std::vector<std::size_t> batches;
    Progress progress;
    RemeasureCatalogue(
        catalogue,
        [&](const std::vector<std::string>& hosts) {
            batches.push_back(hosts.size());
            std::vector<int> out;
            for (const std::string& host : hosts) out.push_back(rtts.at(host));
            return out;
        },
        [&](std::size_t measured, std::size_t total) { progress.emplace_back(measured, total); });

    EXPECT_EQ(batches, (std::vector<std::size_t>{8, 8, 4}));
    // Lines: 1 + 2 + ... + 20 = 210; the batches carry 36, 100 and 74 of them.
    EXPECT_EQ(progress, (Progress{{36, 210}, {136, 210}, {210, 210}}));

    const AddressList sorted = catalogue.Addresses();
    ASSERT_EQ(sorted.size(), 20u);
    EXPECT_EQ(sorted.front(), (AddressEntry{"10.1.0.11", 0}));
    EXPECT_EQ(sorted[1], (AddressEntry{"10.1.0.20", 181}));
    EXPECT_EQ(sorted.back(), (AddressEntry{"10.1.0.1", 200}));

    const ServerList servers = catalogue.Servers();
    ASSERT_EQ(servers.size(), 210u);
    // The eleven lines of the unresolved address come first, in their old order, with 0.
    for (int line = 0; line < 11; ++line)
        EXPECT_EQ(servers[line],
                  (ServerRecord{"10.1.0.11#" + std::to_string(line), "10.1.0.11", "1", "3", 0}));
    EXPECT_EQ(servers[11].name, "10.1.0.20#0");
    EXPECT_EQ(servers[11].rtt, 181);
    EXPECT_EQ(servers.back(), (ServerRecord{"10.1.0.1#0", "10.1.0.1", "1", "3", 200}));
}

TEST(RemeasureCatalogue, EmptyCatalogueAndShortProbeAnswers)
{
    Catalogue empty;
    int calls = 0;
    RemeasureCatalogue(empty, [&](const std::vector<std::string>&) {
        ++calls;
        return std::vector<int>{};
    });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(empty.Servers().empty());

    // A probe that answers fewer values leaves the others as they were.
    Catalogue catalogue;
    FillTables(catalogue, {"a", "b"}, 40);
    RemeasureCatalogue(catalogue,
                       [](const std::vector<std::string>&) { return std::vector<int>{90}; });
    EXPECT_EQ(catalogue.Addresses(), (AddressList{{"b", 40}, {"a", 90}}));
}

// The probe engine reports each address as it ends: an empty address at once (it cannot be
// resolved), the loopback address when its probe ends, whatever the process may open.
TEST(RemeasureCatalogue, EchoProbeReportsEachAddress)
{
    Catalogue catalogue;
    FillTables(catalogue, {"127.0.0.1", ""}, 40);
    Progress progress;
    RemeasureCatalogue(catalogue, {}, [&](std::size_t measured, std::size_t total) {
        progress.emplace_back(measured, total);
    });
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress.front(), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{3, 3}));
    const ServerList servers = catalogue.Servers();
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].address, "");
    EXPECT_EQ(servers[0].rtt, 0);
    EXPECT_GT(servers[2].rtt, 0);
}

}  // namespace
}  // namespace ombrix::catalog
