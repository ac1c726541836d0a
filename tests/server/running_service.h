#pragma once
// An HttpService running in this process on 127.0.0.1 (a free port), over a throw-away database
// in a temporary directory, for tests that talk HTTP to it with httplib::Client.

#include "server/database.h"
#include "server/http_service.h"
#include "server/temp_dir.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace ombrix::server::testing {

class RunningService
{
public:
    // demo: seed the demonstration accounts, lines and release; limits: the connections'
    // deadlines.
    explicit RunningService(bool demo = true, DeadlineLimits limits = {});
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    // True when the database was set up and the service is listening.
    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    httplib::Client Client() const;

    // A separate read-write connection to the same database file, as the admin commands use.
    Database& admin() { return *admin_; }
    const TempDir& dir() const { return dir_; }
    std::string dbPath() const { return dir_.File("service.db"); }

private:
    TempDir dir_;
    std::unique_ptr<Database> admin_;
    std::unique_ptr<Database> readOnly_;
    std::unique_ptr<HttpService> service_;
    std::thread thread_;
    int port_ = -1;
};

// POSTs the identity check form and returns the status and body (status -1 on transport error).
struct HttpAnswer
{
    int status = -1;
    std::string body;
    std::string contentType;
};
HttpAnswer PostForm(httplib::Client& client, const std::string& path, const std::string& body);
HttpAnswer Get(httplib::Client& client, const std::string& path);

}  // namespace ombrix::server::testing
