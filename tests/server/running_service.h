#pragma once
// An HttpService running in this process on 127.0.0.1 (a free port), over a throw-away database
// of either engine (a file in a temporary directory, or a database of the test cluster), for
// tests that talk HTTP to it with httplib::Client.

#include "server/http/http_service.h"
#include "server/storage/database.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace ombrix::server::testing {

// Check limits that never throttle, for the tests of everything else: they ask far more often
// from one address than any client.
CheckLimits UnthrottledChecks();

class RunningService
{
public:
    // demo: seed the demonstration accounts, lines and release; engine: where they are stored;
    // limits: the connections' deadlines; checks: the login throttle and the check workers.
    explicit RunningService(bool demo = true, Engine engine = Engine::Sqlite,
                            DeadlineLimits limits = {}, CheckLimits checks = UnthrottledChecks());
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    // True when the database was set up and the service is listening.
    bool ok() const { return port_ > 0; }
    // Why the engine's database could not be had here (the test is then skipped); empty when it
    // could.
    const std::string& unavailable() const { return unavailable_; }
    int port() const { return port_; }
    httplib::Client Client() const;

    // A separate connection to the same database, as the admin commands use.
    Database& admin() { return *admin_; }
    const TempDir& dir() const { return dir_; }
    // The database's file or URI.
    const std::string& dbPath() const { return location_; }

private:
    TempDir dir_;
    std::string location_;
    std::string unavailable_;
    std::unique_ptr<Database> admin_;
    std::unique_ptr<Database> served_;
    std::unique_ptr<HttpService> service_;
    std::thread thread_;
    int port_ = -1;
};

// A request's answer: the status (-1 on transport error), the body and the headers the tests
// read.
struct HttpAnswer
{
    int status = -1;
    std::string body;
    std::string contentType;
    std::string retryAfter;
};

// Skips the test when the service's engine cannot be had here; fails it when the service does
// not run.
#define OMBRIX_REQUIRE_SERVICE(service)                                                \
    do {                                                                               \
        if (!(service).unavailable().empty()) GTEST_SKIP() << (service).unavailable(); \
        ASSERT_TRUE((service).ok());                                                   \
    } while (false)

HttpAnswer PostForm(httplib::Client& client, const std::string& path, const std::string& body);
HttpAnswer Get(httplib::Client& client, const std::string& path);

}  // namespace ombrix::server::testing
