#pragma once
// Loading the server catalogue at login: from the service when the program runs for the first
// time or the service's list has changed, otherwise from seti.dat; then every address is
// measured, the addresses sorted by round-trip and the records regrouped in that order. The
// work runs on worker threads that share the catalogue; its state tells when it is done (2) or
// failed (-1).

#include "core/catalogue/catalogue.h"
#include "core/common/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::catalogue {

// What the catalogue work reports to the window that started it. Calls come from worker
// threads and return only after the window has handled them.
class CatalogueObserver
{
public:
    virtual ~CatalogueObserver() = default;
    virtual void SetStatusText(std::string_view text) = 0;
    // The unmeasured addresses are measured and sorted (the login window's WM_NETCHECK_DONE).
    virtual void NetCheckDone() = 0;
    // A failure of a worker, for the window to show; the state turns -1 right after.
    virtual void ReportFailure(const common::Failure& failure) = 0;
};

// Round-trips of a list of addresses, in the list's order.
using ProbeFunction = std::function<std::vector<int>(const std::vector<std::string>&)>;

// Runs a worker body on a thread of its own.
using WorkerStarter = std::function<void(std::function<void()>)>;

// The service's version marker page as the start compares it with the stored marker.
struct VersionMarkerPage
{
    bool opened = false;
    bool answered = false;  // a 2xx status: the body holds the marker
    std::string body;
};

// Fetches the marker page: one HTTP round trip, blocking.
VersionMarkerPage FetchVersionMarker();

struct CatalogueOptions
{
    ProbeFunction probe;  // empty: the ICMP echo probe engine
    std::filesystem::path cacheFile = "seti.dat";
    // Empty: a detached thread, as the windows use. A short-lived program that must not end
    // while a worker still runs passes one that keeps the threads to join them.
    WorkerStarter startWorker;
    // The marker page, asked for only when the cache file exists. Empty: FetchVersionMarker()
    // on the calling thread. The desktop client fetches it ahead, while the login window is
    // being built.
    std::function<VersionMarkerPage()> versionMarker;
};

// Decides between download and cache and starts the worker; returns at once. A failure met
// here (marker page unreachable, cache unreadable) sets the state to -1 and is returned for
// the caller to show; the workers report theirs through the observer.
common::Status StartCatalogue(std::shared_ptr<Catalogue> catalogue,
                              std::shared_ptr<CatalogueObserver> observer,
                              CatalogueOptions options = {});

// The worker bodies. The refresh measures the unmeasured addresses itself (it would only wait
// for a thread of their own) and tells the observer when they are done; the probe of all
// addresses follows a catalogue read from the cache.
void CatalogueRefreshThread(std::shared_ptr<Catalogue> catalogue,
                            std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options);
void ProbeAllThread(std::shared_ptr<Catalogue> catalogue, CatalogueOptions options);

}  // namespace ombrix::catalogue
