#include "core/catalog/catalogue_refresh.h"

#include "core/common/message_box.h"
#include "core/catalog/catalogue_cache.h"
#include "core/catalog/server_list_parser.h"
#include "core/catalog/server_table.h"
#include "core/net/http_client.h"
#include "core/net/ping_host.h"
#include "core/platform/text_codec.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"

#include <thread>

namespace ombrix::catalog {
namespace {

constexpr std::size_t kMarkerHeaderCapacity = 400;
constexpr std::size_t kMarkerBodyCapacity = 400;
constexpr std::size_t kListHeaderCapacity = 2048;

void SetState(int value)
{
    StoreNetCheckState(value);
    NetCheckState().notify_all();
}

// Measures the entries (all, or those without a round-trip yet) in one pass of the probe
// engine and stores their round-trips.
void ProbeEntries(AddressList& addresses, const CatalogueOptions& options, bool onlyUnmeasured)
{
    std::vector<std::string> targets;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // A round-trip of 0 stands for not measured. With 0, 40, 0 the positions become 0 and 2,
        // and the second result goes to the third address.
        if (onlyUnmeasured && addresses[i].rtt != 0) continue;
        targets.push_back(addresses[i].address);
        positions.push_back(i);
    }
    if (targets.empty()) return;
    const std::vector<int> rtts = options.probe ? options.probe(targets) : net::PingHosts(targets);
    // Bounded by both lengths: if the probe returns fewer results, the remaining entries keep
    // their old values.
    for (std::size_t k = 0; k < positions.size() && k < rtts.size(); ++k)
        addresses[positions[k]].rtt = rtts[k];
}

void StartWorker(const CatalogueOptions& options, std::function<void()> body)
{
    // The caller may supply its own way to run the work. Otherwise the thread is detached and
    // nobody joins it, so the body must own all it uses.
    if (options.startWorker)
        options.startWorker(std::move(body));
    else
        std::thread(std::move(body)).detach();
}

}  // namespace

void StartCatalogue(std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options)
{
    std::error_code ec;
    if (!std::filesystem::exists(options.cacheFile, ec)) {
        StartWorker(options, [observer = std::move(observer), options]() mutable {
            CatalogueRefreshThread(std::move(observer), std::move(options));
        });
        return;
    }

    net::CHttpClient client;
    if (!client.Open(service::VersionMarkerUrl(), net::kRequestGet)) {
        common::ShowMessageBox(kCannotReachServiceMessage);
        SetState(kNetCheckFailed);
        return;
    }
    std::string headers;
    std::string body;
    client.Read(headers, kMarkerHeaderCapacity, body, kMarkerBodyCapacity);  // used either way
    client.Close();
    const std::string marker = body.substr(0, body.find('\0'));
    const std::string stored = platform::Utf8ToAnsi(service::ReadSettingText(
        service::kInformationSection, "ipver", "", service::kVersionCapacity));

    if (marker != stored) {
        SetState(kNetCheckRefreshRequested);
        StartWorker(options, [observer = std::move(observer), options]() mutable {
            CatalogueRefreshThread(std::move(observer), std::move(options));
        });
        service::WriteSettingText(service::kInformationSection, "ipver",
                                  platform::AnsiToUtf8(marker));
        return;
    }

    auto cache = ReadCatalogueCache(options.cacheFile);
    if (!cache) {
        common::ShowMessageBox(kCacheUnreadableMessage);
        SetState(kNetCheckFailed);
        return;
    }
    ServerTable() = std::move(cache->servers);
    AddressTable() = std::move(cache->addresses);
    StartWorker(options, [options]() mutable { ProbeAllThread(std::move(options)); });
}

void CatalogueRefreshThread(std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options)
{
    observer->SetStatusText(LoadNetCheckState() == kNetCheckRefreshRequested ? kUpdatingStatus
                                                                             : kFirstRunStatus);
    SetState(kNetCheckRunning);

    net::CHttpClient client;
    if (!client.Open(service::ServerListUrl(), net::kRequestGet)) {
        common::ShowMessageBox(kCannotReachServiceMessage);
        SetState(kNetCheckFailed);
        return;
    }
    std::string headers;
    std::string body;
    if (!client.Read(headers, kListHeaderCapacity, body, kServerListCapacity)) {
        common::ShowMessageBox(kDownloadFailedMessage);
        SetState(kNetCheckFailed);
        return;
    }
    client.Close();

    const ServerList parsed = ParseServerList(ServerListText(body));
    AddressList& addresses = AddressTable();
    addresses.clear();
    for (const ServerRecord& record : parsed) MergeAddress(addresses, record.address, record.rtt);

    // Runs here rather than on a thread of its own: this thread would only wait for it.
    ProbeUnmeasuredThread(observer, options);

    ServerList regrouped = ReorderServerTable(parsed, addresses);
    if (!WriteCatalogueCache(options.cacheFile, regrouped)) {
        ServerTable().clear();
        SetState(kNetCheckComplete);
        return;
    }
    ServerTable() = std::move(regrouped);
    SetState(kNetCheckComplete);
}

void ProbeUnmeasuredThread(const std::shared_ptr<CatalogueObserver>& observer,
                           const CatalogueOptions& options)
{
    ProbeEntries(AddressTable(), options, true);
    SortAddressTable(AddressTable());
    observer->NetCheckDone();
}

void ProbeAllThread(CatalogueOptions options)
{
    ProbeEntries(AddressTable(), options, false);
    SortAddressTable(AddressTable());
    ServerTable() = ReorderServerTable(ServerTable(), AddressTable());
    SetState(kNetCheckComplete);
}

int WaitForCatalogue()
{
    int state = LoadNetCheckState();
    while (state != kNetCheckComplete && state != kNetCheckFailed) {
        NetCheckState().wait(state, std::memory_order_acquire);
        state = LoadNetCheckState();
    }
    return state;
}

}  // namespace ombrix::catalog
