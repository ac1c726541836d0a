#include "server/postgres_cluster.h"
#include "server/temp_dir.h"
#include "support/child_process.h"

#include <httplib.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using ombrix::test::BackgroundProgram;
using ombrix::test::RunProgram;
using testing::PostgresCluster;

const std::string kServer = OMBRIX_SERVER_EXE;
constexpr const char* kListPath = "/newip/srv_list2.asp";
constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";
constexpr const char* kDemoCheck = "userId=demo&userPasswd=demo123&ver=5.5.0.1";
// How long a wait for the service's next state may take at most; each ends as soon as the state
// is there.
constexpr auto kStateWait = std::chrono::seconds(30);
constexpr auto kPollPause = std::chrono::milliseconds(100);

// A serve process of ombrix-server on a free port of 127.0.0.1.
class ServeProcess
{
public:
    // extra: further options of serve.
    explicit ServeProcess(const std::string& db, const std::vector<std::string>& extra = {})
        : program_(kServer, Arguments(db, extra))
    {
        const std::string line = program_.ReadLine();
        const std::string prefix = "listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
    }

    bool ok() const { return port_ > 0; }
    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(10, 0);
        client.set_read_timeout(30, 0);
        return client;
    }
    // The exit code after SIGTERM: 0 when it was still running and stopped cleanly.
    int Stop() { return program_.SignalAndWait(SIGTERM); }

private:
    static std::vector<std::string> Arguments(const std::string& db,
                                              const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"serve", "--db", db, "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    BackgroundProgram program_;
    int port_ = -1;
};

// Lets a frozen cluster go on when the test ends, however it ends.
class ThawAtEnd
{
public:
    explicit ThawAtEnd(PostgresCluster* cluster) : cluster_(cluster) {}
    ~ThawAtEnd() { cluster_->Thaw(); }
    ThawAtEnd(const ThawAtEnd&) = delete;
    ThawAtEnd& operator=(const ThawAtEnd&) = delete;

private:
    PostgresCluster* cluster_;
};

// Several front ends over one PostgreSQL database, and that database going away under load.
class SharedDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        cluster_ = PostgresCluster::Shared(reason);
        if (cluster_ == nullptr) GTEST_SKIP() << reason;
        db_ = cluster_->NewDatabase(reason);
        ASSERT_FALSE(db_.empty()) << reason;
        const auto init = Admin({"init", "--db", db_, "--demo"});
        ASSERT_EQ(init.exit_code, 0) << init.err;
    }

    ombrix::test::ProgramResult Admin(const std::vector<std::string>& args,
                                      const std::string& input = "")
    {
        return RunProgram(kServer, args, input, dir_.path().string());
    }

    PostgresCluster* cluster_ = nullptr;
    std::string db_;
    testing::TempDir dir_;
};

// The first list answer of the client that differs from `old` (bounded wait): a serve process
// reads the catalogue's change count at most once a second.
std::string ListChangedFrom(httplib::Client& client, const std::string& old)
{
    std::string body = old;
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         body == old && std::chrono::steady_clock::now() < until;) {
        const auto reply = client.Get(kListPath);
        if (reply && reply->status == 200) body = reply->body;
        if (body == old) std::this_thread::sleep_for(kPollPause);
    }
    return body;
}

TEST_F(SharedDatabaseTest, TwoServeProcessesSeeEachAdminChange)
{
    ServeProcess first(db_);
    ServeProcess second(db_);
    ASSERT_TRUE(first.ok() && second.ok());
    auto a = first.Client();
    auto b = second.Client();
    const auto before = a.Get(kListPath);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->status, 200);
    ASSERT_EQ(Admin({"line", "add", "--db", db_, "--name", "新线路", "--address", "127.0.0.77"})
                  .exit_code,
              0);
    const std::string seenA = ListChangedFrom(a, before->body);
    const std::string seenB = ListChangedFrom(b, before->body);
    EXPECT_NE(seenA, before->body);
    EXPECT_EQ(seenA, seenB);
    EXPECT_NE(seenB.find("127.0.0.77"), std::string::npos);
    // And its removal.
    ASSERT_EQ(Admin({"line", "remove", "--db", db_, "--name", "新线路"}).exit_code, 0);
    EXPECT_EQ(ListChangedFrom(a, seenA), before->body);
    EXPECT_EQ(ListChangedFrom(b, seenB), before->body);

    ASSERT_EQ(Admin({"account", "set", "--db", db_, "--user", "demo", "--disabled", "1"}).exit_code,
              0);
    for (httplib::Client* client : {&a, &b}) {
        const auto reply =
            client->Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "0000200");
    }
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
}

TEST_F(SharedDatabaseTest, ServiceAnswersThroughARestartOfTheDatabaseAndRecovers)
{
    // The clients ask far more often than the bucket of checks per address allows.
    ServeProcess serve(db_, {"--address-burst", "0"});
    ASSERT_TRUE(serve.ok());
    {
        auto client = serve.Client();
        const auto reply = client.Get(kListPath);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        // The account's owner has logged in from here before: checks counted as failures while
        // the database went away (their success could not be recorded) never make it wait.
        const auto check = client.Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
        ASSERT_TRUE(check);
        ASSERT_EQ(check->status, 200);
    }

    // Clients keep asking while the database stops and starts again.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::atomic<int> unavailable{0};
    std::atomic<int> other{0};
    std::mutex otherMutex;
    std::string otherStatuses;
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            auto client = serve.Client();
            while (!stop) {
                const auto reply = t % 2 ? client.Get(kListPath)
                                         : client.Post(kCheckPath, kDemoCheck,
                                                       "application/x-www-form-urlencoded");
                if (reply && reply->status == 200) {
                    ++served;
                } else if (reply && reply->status == 503) {
                    ++unavailable;
                } else {
                    ++other;
                    std::lock_guard lock(otherMutex);
                    otherStatuses += " " + std::to_string(reply ? reply->status : -1);
                }
            }
        });
    }
    std::string error;
    const bool stopped = cluster_->Stop(error);
    EXPECT_TRUE(stopped) << error;
    // While it is down: 503 with Retry-After from every page that reads it, the news page as
    // always; the kept line list once its change count is due to be read (at most a second).
    {
        const struct
        {
            const char* path;
            int status;
        } pages[] = {
            {kListPath, 503},           {"/newip/IsUpdateIp.html", 503},
            {"/newip/update.exe", 503}, {"/newip/update.exe.sig", 503},
            {"/rssnew.html", 200},
        };
        auto client = serve.Client();
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             std::chrono::steady_clock::now() < until;) {
            const auto reply = client.Get(kListPath);
            ASSERT_TRUE(reply);
            if (reply->status != 200) break;
            std::this_thread::sleep_for(kPollPause);
        }
        for (const auto& page : pages) {
            SCOPED_TRACE(page.path);
            const auto reply = client.Get(page.path);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, page.status);
            EXPECT_EQ(reply->get_header_value("Retry-After"), page.status == 503 ? "10" : "");
        }
        const auto check = client.Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
        ASSERT_TRUE(check);
        EXPECT_EQ(check->status, 503);
        EXPECT_EQ(check->get_header_value("Retry-After"), "10");
    }
    // The clients have seen the outage too before the database comes back.
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         unavailable == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(kPollPause);
    }
    const bool started = cluster_->Start(error);
    EXPECT_TRUE(started) << error;

    // Back by itself: a request answered from the database again, within a bounded wait.
    bool recovered = false;
    auto client = serve.Client();
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         !recovered && std::chrono::steady_clock::now() < until;) {
        const auto reply = client.Get(kListPath);
        recovered = reply && reply->status == 200 && !reply->body.empty();
        if (!recovered) std::this_thread::sleep_for(kPollPause);
    }
    stop = true;
    for (auto& thread : clients) thread.join();
    EXPECT_TRUE(recovered);
    EXPECT_GT(served.load(), 0);
    EXPECT_GT(unavailable.load(), 0);
    EXPECT_EQ(other.load(), 0) << "requests without an HTTP answer:" << otherStatuses;
    EXPECT_EQ(serve.Stop(), 0) << "the service did not survive";
}

// A database that stands still (its processes stopped, as on a machine that hangs) holds up
// neither the pages that do not need it nor the account checks: those are refused with 503 once
// the bounded waits for the database are over. Each request's own bound (kFrozenWait) only
// ends the test should the service hang.
TEST_F(SharedDatabaseTest, AFrozenDatabaseHoldsUpNoPageAndChecksAreRefused)
{
    ServeProcess serve(db_, {"--address-burst", "0"});
    ASSERT_TRUE(serve.ok());
    {
        auto client = serve.Client();
        const auto reply = client.Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
    }
    ThawAtEnd thaw(cluster_);
    std::string error;
    ASSERT_TRUE(cluster_->Freeze(error)) << error;

    // More checks than the service has workers of either kind.
    constexpr int kChecks = 8;
    constexpr int kFrozenWait = 90;
    std::vector<int> statuses(kChecks, -1);
    std::atomic<int> finished{0};
    std::vector<std::thread> checks;
    for (int i = 0; i < kChecks; ++i) {
        checks.emplace_back([&, i] {
            auto client = serve.Client();
            client.set_read_timeout(kFrozenWait, 0);
            const auto reply =
                client.Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
            statuses[i] = reply ? reply->status : -1;
            ++finished;
        });
    }
    // The news page is answered while the checks wait for the database, and after.
    int newsAnswers = 0;
    int newsAsked = 0;
    do {
        auto client = serve.Client();
        client.set_read_timeout(kFrozenWait, 0);
        const auto reply = client.Get("/rssnew.html");
        ++newsAsked;
        if (reply && reply->status == 200) ++newsAnswers;
        std::this_thread::sleep_for(kPollPause);
    } while (finished < kChecks && newsAsked < 2000);
    for (auto& thread : checks) thread.join();
    EXPECT_EQ(newsAnswers, newsAsked);
    for (int i = 0; i < kChecks; ++i) EXPECT_EQ(statuses[i], 503) << "check " << i;

    cluster_->Thaw();
    bool recovered = false;
    auto client = serve.Client();
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         !recovered && std::chrono::steady_clock::now() < until;) {
        const auto reply = client.Post(kCheckPath, kDemoCheck, "application/x-www-form-urlencoded");
        recovered = reply && reply->status == 200;
        if (!recovered) std::this_thread::sleep_for(kPollPause);
    }
    EXPECT_TRUE(recovered);
    EXPECT_EQ(serve.Stop(), 0);
}

}  // namespace
}  // namespace ombrix::server
