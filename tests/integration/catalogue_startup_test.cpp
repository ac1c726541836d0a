// The three start-up paths of the catalogue against a running ombrix-server, with a probe of
// fixed round-trips so that the order is known.

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/catalogue_refresh.h"
#include "core/catalogue/server_table.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/service/build_settings.h"
#include "core/service/settings.h"
#include "core/session/line_list.h"
#include "support/child_process.h"
#include "support/demo_service.h"
#include "support/local_http_server.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

namespace ombrix::catalogue {
namespace {

const std::string kServer = OMBRIX_SERVER_EXE;
// The demo service runs on loopback, and so do its lines.
constexpr LineAddressRules kLoopbackLines{true};

class RecordingObserver final : public CatalogueObserver
{
public:
    explicit RecordingObserver(std::shared_ptr<Catalogue> catalogue)
        : catalogue_(std::move(catalogue))
    {}
    void SetStatusText(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        statuses_.emplace_back(text);
    }
    void NetCheckDone() override
    {
        std::lock_guard lock(mutex_);
        ++done_;
        doneState_ = catalogue_->State();
    }
    void ReportFailure(const common::Failure& failure) override
    {
        std::lock_guard lock(mutex_);
        failures_.push_back(failure);
    }
    std::vector<common::Failure> failures() const
    {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    std::vector<std::string> statuses() const
    {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    int done() const
    {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    const std::shared_ptr<Catalogue> catalogue_;
    mutable std::mutex mutex_;
    std::vector<std::string> statuses_;
    std::vector<common::Failure> failures_;
    int done_ = 0;
    int doneState_ = 0;
};

// Round-trips by address; remembers what it was asked.
class FixedProbe
{
public:
    std::vector<int> operator()(const std::vector<std::string>& hosts)
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(hosts);
        std::vector<int> out;
        for (const auto& h : hosts) out.push_back(rtts_.count(h) ? rtts_.at(h) : 250);
        return out;
    }
    std::vector<std::vector<std::string>> asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    const std::map<std::string, int> rtts_ = {{"127.0.0.2", 40}, {"127.0.0.3", 12},
                                              {"127.0.0.4", 7},  {"127.0.0.5", 90},
                                              {"127.0.0.6", 12}, {"127.0.0.8", 3}};
    std::vector<std::vector<std::string>> asked_;
};

class CatalogueStartup : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    static void SetUpTestSuite()
    {
        service_ = new test::DemoService(kServer);
        ASSERT_EQ(service_->problem(), "");
        base_ = service_->ServiceBase();
    }
    static void TearDownTestSuite() { delete service_; }

    void SetUp() override
    {
        common::SetAppFolder(dir.folder());
        UseService(base_);
        options.probe = [this](const std::vector<std::string>& hosts) { return probe(hosts); };
        options.cacheFile = dir.path() / "seti.dat";
    }

    static void UseService(const std::string& base)
    {
        service::BuildSettings s = service::DefaultBuildSettings();
        s.serviceBase = base;
        service::ApplyBuildSettings(s);
    }

    // As the login window does it: a failure met at the start is shown like one that a
    // worker reports.
    int Run()
    {
        const common::Status started = StartCatalogue(catalogue, observer, options);
        if (!started) observer->ReportFailure(started.failure());
        return catalogue->WaitUntilSettled();
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& r : catalogue->Servers()) names.push_back(r.name);
        return names;
    }

    std::vector<common::Failure> boxes() const { return observer->failures(); }

    static test::DemoService* service_;
    static std::string base_;

    test::TempDir dir;
    std::shared_ptr<Catalogue> catalogue = std::make_shared<Catalogue>();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>(catalogue);
    FixedProbe probe;
    CatalogueOptions options;
};

test::DemoService* CatalogueStartup::service_ = nullptr;
std::string CatalogueStartup::base_;

// The demo lines regrouped by the fixed round-trips (127.0.0.7 is kind 2: 250, never probed).
// 127.0.0.3 and 127.0.0.6 tie at 12 ms; the exchange sort leaves .6 first.
const std::vector<std::string> kSortedNames = {"香港国际线路", "联通北京一区", "移动成都一区",
                                               "电信广州二区", "电信上海一区", "电信上海三区",
                                               "联通天津二区", "网通济南专线"};

TEST_F(CatalogueStartup, FirstRunDownloadsProbesSortsAndWritesTheCache)
{
    ASSERT_EQ(Run(), kNetCheckComplete);
    EXPECT_EQ(Names(), kSortedNames);
    EXPECT_EQ(catalogue->Servers()[0].rtt, 3);
    EXPECT_EQ(catalogue->Servers().back().rtt, 250);
    EXPECT_EQ(observer->statuses(), std::vector<std::string>{std::string(common::kFirstRunStatus)});
    EXPECT_EQ(observer->done(), 1);
    ASSERT_EQ(probe.asked().size(), 1u);
    EXPECT_EQ(probe.asked()[0].size(), 6u);  // the kind-2 address is not probed
    EXPECT_TRUE(boxes().empty());

    const auto cache = ReadCatalogueCache(options.cacheFile, kLoopbackLines);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->servers, catalogue->Servers());
}

TEST_F(CatalogueStartup, ChangedMarkerDownloadsAgainAndStoresTheMarker)
{
    dir.Write("seti.dat", EncodeCatalogueCache({{"old", "127.0.0.9", "1", "3", 5}}));
    dir.Write("setting.ini", "[Information]\r\nipver=stale\r\n");
    ASSERT_EQ(Run(), kNetCheckComplete);
    EXPECT_EQ(Names(), kSortedNames);
    EXPECT_EQ(observer->statuses(), std::vector<std::string>{std::string(common::kUpdatingStatus)});
    const std::string marker = service::ReadSettingText(service::kInformationSection, "ipver", "",
                                                        service::kVersionCapacity);
    EXPECT_EQ(marker.size(), 16u);
    EXPECT_NE(marker, "stale");
}

TEST_F(CatalogueStartup, UnchangedMarkerUsesTheCacheAndProbesEverything)
{
    // The first run writes the cache; only the second, seeing a marker that differs from the
    // empty stored one, stores the marker.
    ASSERT_EQ(Run(), kNetCheckComplete);
    catalogue->SetState(kNetCheckIdle);
    ASSERT_EQ(Run(), kNetCheckComplete);
    dir.Write("seti.dat", EncodeCatalogueCache({{"slow", "127.0.0.5", "1", "3", 1},
                                                {"fast", "127.0.0.8", "1", "3", 99},
                                                {"quiet", "127.0.0.7", "1", "3", 250}}));
    catalogue->SetState(kNetCheckIdle);
    auto second = std::make_shared<RecordingObserver>(catalogue);
    ASSERT_TRUE(StartCatalogue(catalogue, second, options).ok());
    ASSERT_EQ(catalogue->WaitUntilSettled(), kNetCheckComplete);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fast", "slow", "quiet"}));
    EXPECT_EQ(catalogue->Servers()[0].rtt, 3);
    EXPECT_EQ(probe.asked().back().size(), 3u);  // every address, measured or not
    EXPECT_TRUE(second->statuses().empty());
    EXPECT_EQ(second->done(), 0);
}

// The marker page fetched ahead on a thread of its own (as the desktop client does) decides as
// the one fetched by the start itself.
TEST_F(CatalogueStartup, MarkerFetchedAheadDecidesLikeTheFetchedOne)
{
    const std::vector<ServerRecord> cached = {{"cached", "127.0.0.5", "1", "3", 1}};
    struct Case
    {
        const char* name;
        bool sameMarker;  // the page holds the stored marker
        bool reachable;   // the page opened with a 2xx status
        int state;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"unchanged marker: the cache", true, true, kNetCheckComplete, {"cached"}},
        {"changed marker: a download", false, true, kNetCheckComplete, kSortedNames},
        {"unreachable: failed", true, false, kNetCheckFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's real marker, stored (or not) as the last start's.
        const VersionMarkerPage real = FetchVersionMarker();
        ASSERT_TRUE(real.opened && real.answered);
        const std::string realMarker = real.body.substr(0, real.body.find('\0'));
        dir.Write("seti.dat", EncodeCatalogueCache(cached));
        dir.Write("setting.ini", "[Information]\r\nipver=" +
                                     (c.sameMarker ? realMarker : std::string("stale")) + "\r\n");
        int asked = 0;
        const std::shared_future<VersionMarkerPage> ahead =
            std::async(std::launch::async, [&c, real] {
                return c.reachable ? real : VersionMarkerPage{};
            }).share();
        options.versionMarker = [&asked, ahead] {
            ++asked;
            return ahead.get();
        };
        catalogue = std::make_shared<Catalogue>();
        observer = std::make_shared<RecordingObserver>(catalogue);
        EXPECT_EQ(Run(), c.state);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(boxes().empty(), c.reachable);
    }
}

TEST_F(CatalogueStartup, FailuresEndInTheFailedState)
{
    // The cache file is there but cannot be read.
    ASSERT_EQ(Run(), kNetCheckComplete);
    catalogue->SetState(kNetCheckIdle);
    ASSERT_EQ(Run(), kNetCheckComplete);
    std::filesystem::remove(options.cacheFile);
    std::filesystem::create_directory(options.cacheFile);
    catalogue->SetState(kNetCheckIdle);
    EXPECT_EQ(Run(), kNetCheckFailed);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "程序文件加载错误请重新下载程序！\n");
    EXPECT_EQ(boxes().back().icon, common::MessageIcon::None);
    EXPECT_EQ(boxes().back().code, common::FailureCode::CacheUnreadable);

    // The marker page cannot be reached.
    test::LocalHttpServer gone;
    ASSERT_TRUE(gone.Start());
    const std::string goneBase = gone.Url("/newip/");
    gone.Stop();
    UseService(goneBase);
    catalogue->SetState(kNetCheckIdle);
    EXPECT_EQ(Run(), kNetCheckFailed);
    EXPECT_EQ(boxes().back().text, "无法访问服务器。\n请再次运行该程序。");

    // First run against an unreachable service.
    std::filesystem::remove(options.cacheFile);
    catalogue->SetState(kNetCheckIdle);
    EXPECT_EQ(Run(), kNetCheckFailed);
    EXPECT_EQ(boxes().back().text, "无法访问服务器。\n请再次运行该程序。");
}

TEST_F(CatalogueStartup, ChangedMarkerIsStoredEvenWhenTheDownloadFails)
{
    test::LocalHttpServer broken;
    broken.server().Get("/newip/IsUpdateIp.html",
                        [](const httplib::Request&, httplib::Response& r) {
                            r.set_content("new-marker", "text/plain");
                        });
    broken.server().Get("/newip/srv_list2.asp", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("", "text/plain");
    });
    ASSERT_TRUE(broken.Start());
    UseService(broken.Url("/newip/"));
    dir.Write("seti.dat", EncodeCatalogueCache({{"old", "127.0.0.9", "1", "3", 5}}));
    EXPECT_EQ(Run(), kNetCheckFailed);
    EXPECT_EQ(boxes().back().text, "错误发生在与服务器通信，请检查网络信息！\n");
    EXPECT_EQ(service::ReadSettingText(service::kInformationSection, "ipver", "", 32),
              "new-marker");
    // The old cache is left for the next start.
    EXPECT_EQ(ReadCatalogueCache(options.cacheFile, kLoopbackLines)->servers.size(), 1u);
}

// A list whose addresses are no lines' (a line break and a second setting in one, the host's
// own, broadcast, multicast): those records are left out of the tables and the cache, never
// probed; a loopback line stays, as the service is on loopback too.
TEST_F(CatalogueStartup, LinesWithOddAddressesAreLeftOut)
{
    test::LocalHttpServer odd;
    odd.server().Get("/newip/srv_list2.asp", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(
            "good-192.0.2.1-1-1-3-x-0:"
            "split-127.0.0.9\nlns = 6.6.6.6-1-1-3-x-0:"
            "zero-0.0.0.0-1-1-3-x-0:"
            "broadcast-255.255.255.255-1-1-3-x-0:"
            "multicast-224.0.0.1-1-1-3-x-0:"
            "local-127.0.0.9-1-1-3-x-0",
            "text/plain");
    });
    ASSERT_TRUE(odd.Start());
    UseService(odd.Url("/newip/"));
    ASSERT_EQ(Run(), kNetCheckComplete);
    EXPECT_EQ(Names(), (std::vector<std::string>{"good", "local"}));
    EXPECT_EQ(probe.asked(), (std::vector<std::vector<std::string>>{{"192.0.2.1", "127.0.0.9"}}));
    const auto cache = ReadCatalogueCache(options.cacheFile, kLoopbackLines);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->servers, catalogue->Servers());
}

// The service's error pages are no catalogue: nothing of them is cached, the account gets no
// lines from them, and the failure is the one of a download that went wrong.
TEST_F(CatalogueStartup, ErrorPagesAreNeverCached)
{
    // A 500 page that would parse as one line if it were taken as a list.
    const std::string errorPage = "Server-127.0.0.1-1-3-0";
    for (int status : {500, 503, 404}) {
        test::LocalHttpServer failing;
        failing.server().Get("/newip/srv_list2.asp",
                             [&](const httplib::Request&, httplib::Response& r) {
                                 r.status = status;
                                 r.set_content(errorPage, "text/html");
                             });
        ASSERT_TRUE(failing.Start());
        UseService(failing.Url("/newip/"));
        catalogue->SetState(kNetCheckIdle);
        EXPECT_EQ(Run(), kNetCheckFailed) << status;
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes().back().code, common::FailureCode::DownloadFailed);
        EXPECT_EQ(boxes().back().text, "错误发生在与服务器通信，请检查网络信息！\n");
        EXPECT_FALSE(std::filesystem::exists(options.cacheFile)) << status;
        EXPECT_TRUE(catalogue->Servers().empty());
        EXPECT_TRUE(session::FillLineList(catalogue->Servers(), 3).empty());
    }
}

// A marker page with an error status is a service that cannot be reached: the stored marker
// and the cache stay as they are.
TEST_F(CatalogueStartup, ErrorMarkerPageIsNoMarker)
{
    test::LocalHttpServer failing;
    failing.server().Get("/newip/IsUpdateIp.html",
                         [](const httplib::Request&, httplib::Response& r) {
                             r.status = 503;
                             r.set_content("Service Unavailable", "text/html");
                         });
    ASSERT_TRUE(failing.Start());
    UseService(failing.Url("/newip/"));
    const std::string cache = EncodeCatalogueCache({{"old", "127.0.0.9", "1", "3", 5}});
    dir.Write("seti.dat", cache);
    dir.Write("setting.ini", "[Information]\r\nipver=kept\r\n");
    EXPECT_EQ(Run(), kNetCheckFailed);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "无法访问服务器。\n请再次运行该程序。");
    EXPECT_EQ(service::ReadSettingText(service::kInformationSection, "ipver", "", 32), "kept");
    EXPECT_EQ(dir.Read("seti.dat"), cache);
}

TEST_F(CatalogueStartup, UnwritableCacheLeavesAnEmptyCatalogue)
{
    options.cacheFile = dir.path() / "no-such-folder" / "seti.dat";
    EXPECT_EQ(Run(), kNetCheckComplete);
    EXPECT_TRUE(catalogue->Servers().empty());
    EXPECT_EQ(catalogue->Addresses().size(), 7u);  // probed and sorted all the same
    EXPECT_EQ(catalogue->Addresses()[0].address, "127.0.0.8");
}

}  // namespace
}  // namespace ombrix::catalogue
