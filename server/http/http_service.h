#pragma once
// The web service over libmicrohttpd: a few event-driven workers (epoll) answer every
// connection, so slow or idle clients cost a socket each and never a worker. Requests are capped
// in header count and size, body size and time; answers come from http_routes.h. Identity
// checks wait, suspended, for the check workers (check_dispatch.h), so that neither password
// hashes nor a slow database ever hold up the pages that need neither.

#include "core/common/value_or_error.h"
#include "core/platform/owned_fd.h"
#include "server/http/check_dispatch.h"
#include "server/http/connection_deadlines.h"
#include "server/http/http_routes.h"
#include "server/storage/database.h"

#include <condition_variable>
#include <mutex>
#include <string>

struct MHD_Daemon;

namespace ombrix::server {

inline constexpr int kListenBacklog = 1024;
inline constexpr unsigned kHttpWorkers = 4;
inline constexpr unsigned kMaxConnections = 1000;
inline constexpr unsigned kIdleTimeoutSeconds = 10;
inline constexpr std::size_t kMaxRequestHeaders = 100;
// Request line and headers of one request must fit in this (libmicrohttpd's connection pool).
inline constexpr std::size_t kConnectionMemoryBytes = 32 * 1024;

// The version of libmicrohttpd in use, such as "0.9.75".
const char* HttpLibraryVersion();

// libmicrohttpd up to 0.9.75 answers a Content-Length it cannot read (a sign, a letter, more
// than 64 bits) itself, before the service sees the request, and writes its 400 or 413's
// status line and headers twice into the one reply. Nothing the service can set keeps it from
// that; the connection is closed after that reply.
bool HttpLibraryAnswersOddLengthsTwice();

class HttpService
{
public:
    // db must outlive the service; it needs connections for kHttpWorkers plus the checks'
    // hashWorkers.
    explicit HttpService(Database& db, DeadlineLimits limits = {}, const CheckLimits& checks = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and starts listening; port 0 picks a free port. Returns the port, or the reason.
    common::ValueOrError<int, std::string> Bind(const std::string& host, int port);

    // Serves connections until Stop(). Returns false when serving could not start.
    bool Run();

    // Ends Run() (from any thread), also when Run() is only about to start.
    void Stop();

    // Called by the library glue in http_service.cpp.
    Database& db() { return db_; }
    ConnectionDeadlines& deadlines() { return deadlines_; }
    CheckDispatch& checks() { return checks_; }
    ListPageCache& lists() { return lists_; }

private:
    Database& db_;
    ConnectionDeadlines deadlines_;
    CheckDispatch checks_;
    ListPageCache lists_;
    platform::OwnedFd listenFd_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
};

}  // namespace ombrix::server
