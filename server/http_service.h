#pragma once
// The web service: routes of the client-facing pages under /newip/, the address page, the news
// page and the operator's pages, served by cpp-httplib's thread pool. Requests only read the
// database.

#include "server/database.h"

#include <httplib.h>

#include <atomic>
#include <string>

namespace ombrix::server {

inline constexpr std::size_t kMaxRequestBodyBytes = 8192;
inline constexpr int kRequestReadTimeoutSeconds = 10;

class HttpService
{
public:
    // db must outlive the service.
    explicit HttpService(Database& db);
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and starts listening; port 0 picks a free port. Returns the port, or -1 with the
    // reason in error.
    int Bind(const std::string& host, int port, std::string& error);

    // Serves connections until Stop(). Returns false when serving could not start.
    bool Run();

    // Ends Run() (from any thread), also when Run() is only about to start.
    void Stop();

private:
    void InstallRoutes();

    Database& db_;
    httplib::Server server_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> runFinished_{false};
};

}  // namespace ombrix::server
