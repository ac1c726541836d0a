#pragma once
// Loading the server catalogue at login: from the service when the program runs for the first
// time or the service's list has changed, otherwise from seti.dat; then every address is
// measured, the addresses sorted by round-trip and the records regrouped in that order. The work
// runs on detached worker threads; NetCheckState tells when it is done (2) or failed (-1).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::catalog {

inline constexpr const char* kCannotReachServiceMessage = "无法访问服务器。\n请再次运行该程序。";
inline constexpr const char* kCacheUnreadableMessage = "程序文件加载错误请重新下载程序！\n";
inline constexpr const char* kDownloadFailedMessage = "错误发生在与服务器通信，请检查网络信息！\n";
inline constexpr const char* kUpdatingStatus = "正在进行更新网络信息...";
inline constexpr const char* kFirstRunStatus = "正在进行第一次运行网络检测...";

// What the catalogue work reports to the window that started it. Calls come from worker
// threads; NetCheckDone returns only after the window has handled it.
class CatalogueObserver
{
public:
    virtual ~CatalogueObserver() = default;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void NetCheckDone() = 0;
};

// Round-trips of a list of addresses, in the list's order.
using ProbeFunction = std::function<std::vector<int>(const std::vector<std::string>&)>;

// Runs a worker body on a thread of its own.
using WorkerStarter = std::function<void(std::function<void()>)>;

struct CatalogueOptions
{
    ProbeFunction probe;  // empty: the ICMP echo probe engine
    std::filesystem::path cacheFile = "seti.dat";
    // Empty: a detached thread, as the windows use. A short-lived program that must not end
    // while a worker still runs passes one that keeps the threads to join them.
    WorkerStarter startWorker;
};

// Decides between download and cache and starts the worker; returns at once.
void StartCatalogue(std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options = {});

// The worker bodies, each run on its own detached thread by StartCatalogue.
void CatalogueRefreshThread(std::shared_ptr<CatalogueObserver> observer, CatalogueOptions options);
void ProbeUnmeasuredThread(const std::shared_ptr<CatalogueObserver>& observer,
                           const CatalogueOptions& options);
void ProbeAllThread(CatalogueOptions options);

// Blocks until NetCheckState is 2 or -1 and returns it.
int WaitForCatalogue();

}  // namespace ombrix::catalog
