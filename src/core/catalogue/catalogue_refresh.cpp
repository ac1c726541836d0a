#include "core/catalogue/catalogue_refresh.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/line_address.h"
#include "core/catalogue/server_list_parser.h"
#include "core/common/messages.h"
#include "core/net/http_client.h"
#include "core/net/ping_host.h"
#include "core/net/redirect_rule.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"
#include "core/text/text_codec.h"

#include <thread>

namespace ombrix::catalogue {
namespace {

constexpr std::size_t kMarkerHeaderCapacity = 400;
constexpr std::size_t kMarkerBodyCapacity = 400;
constexpr std::size_t kListHeaderCapacity = 2048;

// One GET of a service page into buffers of the given capacities.
struct Page
{
    bool opened = false;
    bool answered = false;  // a 2xx status: the body is data
    bool read = false;
    std::string body;
};

Page FetchPage(const std::string& url, std::size_t headerCapacity, std::size_t bodyCapacity)
{
    Page page;
    net::CHttpClient client;
    page.opened = client.Open(url, net::kRequestGet);
    if (!page.opened) return page;
    page.answered = net::IsSuccessStatus(client.StatusCode());
    std::string headers;
    page.read = client.Read(headers, headerCapacity, page.body, bodyCapacity);
    client.Close();
    return page;
}

// Marks the catalogue failed and hands back the failure for whoever shows it.
common::Failure Fail(Catalogue& catalogue, const common::Message& message)
{
    catalogue.SetState(kNetCheckFailed);
    return common::Failure(message);
}

void FailInWorker(Catalogue& catalogue, CatalogueObserver& observer, const common::Message& message)
{
    observer.ReportFailure(common::Failure(message));
    catalogue.SetState(kNetCheckFailed);
}

// Measures the entries (all, or those without a round-trip yet) in one pass of the probe
// engine and stores their round-trips.
void ProbeEntries(AddressList& addresses, const CatalogueOptions& options, bool onlyUnmeasured)
{
    std::vector<std::string> targets;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (onlyUnmeasured && addresses[i].rtt != 0) continue;
        targets.push_back(addresses[i].address);
        positions.push_back(i);
    }
    if (targets.empty()) return;
    const std::vector<int> rtts = options.probe ? options.probe(targets) : net::PingHosts(targets);
    for (std::size_t k = 0; k < positions.size() && k < rtts.size(); ++k)
        addresses[positions[k]].rtt = rtts[k];
}

// Loopback lines only from a service on loopback (the local demonstration, the tests).
LineAddressRules CurrentLineRules()
{
    return LineAddressRulesFor(service::CurrentBuildSettings().serviceBase);
}

void StartWorker(const CatalogueOptions& options, std::function<void()> body)
{
    if (options.startWorker)
        options.startWorker(std::move(body));
    else
        std::thread(std::move(body)).detach();
}

void StartRefresh(std::shared_ptr<Catalogue> catalogue, std::shared_ptr<CatalogueObserver> observer,
                  const CatalogueOptions& options)
{
    StartWorker(options, [catalogue = std::move(catalogue), observer = std::move(observer),
                          options]() mutable {
        CatalogueRefreshThread(std::move(catalogue), std::move(observer), std::move(options));
    });
}

}  // namespace

VersionMarkerPage FetchVersionMarker()
{
    Page page = FetchPage(service::VersionMarkerUrl(), kMarkerHeaderCapacity, kMarkerBodyCapacity);
    return {page.opened, page.answered, std::move(page.body)};
}

common::Status StartCatalogue(std::shared_ptr<Catalogue> catalogue,
                              std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options)
{
    std::error_code ec;
    if (!std::filesystem::exists(options.cacheFile, ec)) {
        StartRefresh(std::move(catalogue), std::move(observer), options);
        return {};
    }

    // The marker page's body is compared whether or not it could be read whole, but only an
    // answer with a 2xx status has a marker: any other is a service that cannot be reached.
    const VersionMarkerPage marker =
        options.versionMarker ? options.versionMarker() : FetchVersionMarker();
    if (!marker.opened || !marker.answered)
        return Fail(*catalogue, common::kCannotReachServiceMessage);
    const std::string markerText = marker.body.substr(0, marker.body.find('\0'));
    const std::string stored = platform::Utf8ToAnsi(service::ReadSettingText(
        service::kInformationSection, "ipver", "", service::kVersionCapacity));

    if (markerText != stored) {
        catalogue->SetState(kNetCheckRefreshRequested);
        StartRefresh(std::move(catalogue), std::move(observer), options);
        service::WriteSettingText(service::kInformationSection, "ipver",
                                  platform::AnsiToUtf8(markerText));
        return {};
    }

    auto cache = ReadCatalogueCache(options.cacheFile, CurrentLineRules());
    if (!cache) return Fail(*catalogue, common::kCacheUnreadableMessage);
    catalogue->SetTables(std::move(cache->servers), std::move(cache->addresses));
    StartWorker(options, [catalogue = std::move(catalogue), options]() mutable {
        ProbeAllThread(std::move(catalogue), std::move(options));
    });
    return {};
}

void CatalogueRefreshThread(std::shared_ptr<Catalogue> catalogue,
                            std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options)
{
    observer->SetStatusText(catalogue->State() == kNetCheckRefreshRequested
                                ? common::kUpdatingStatus
                                : common::kFirstRunStatus);
    catalogue->SetState(kNetCheckRunning);

    const Page list = FetchPage(service::ServerListUrl(), kListHeaderCapacity, kServerListCapacity);
    if (!list.opened)
        return FailInWorker(*catalogue, *observer, common::kCannotReachServiceMessage);
    if (!list.read) return FailInWorker(*catalogue, *observer, common::kDownloadFailedMessage);

    const ServerList parsed = ParseServerList(ServerListText(list.body), CurrentLineRules());
    AddressList addresses;
    for (const ServerRecord& record : parsed) MergeAddress(addresses, record.address, record.rtt);

    ProbeEntries(addresses, options, true);
    SortAddressTable(addresses);
    catalogue->SetAddresses(addresses);
    observer->NetCheckDone();

    ServerList regrouped = ReorderServerTable(parsed, addresses);
    if (!WriteCatalogueCache(options.cacheFile, regrouped)) regrouped.clear();
    catalogue->SetServers(std::move(regrouped));
    catalogue->SetState(kNetCheckComplete);
}

void ProbeAllThread(std::shared_ptr<Catalogue> catalogue, CatalogueOptions options)
{
    AddressList addresses = catalogue->Addresses();
    ProbeEntries(addresses, options, false);
    SortAddressTable(addresses);
    ServerList servers = ReorderServerTable(catalogue->Servers(), addresses);
    catalogue->SetTables(std::move(servers), std::move(addresses));
    catalogue->SetState(kNetCheckComplete);
}

}  // namespace ombrix::catalogue
