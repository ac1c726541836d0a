#include "server/admin/serve_command.h"

#include "server/admin/command_options.h"
#include "server/http/http_service.h"
#include "server/rules/field_rules.h"
#include "server/storage/database.h"

#include <pthread.h>

#include <csignal>
#include <ostream>
#include <thread>

namespace ombrix::server {
namespace {

constexpr const char* kDefaultListen = "127.0.0.1";
constexpr int kDefaultPort = 8080;

// Blocks SIGINT and SIGTERM in the calling thread (and the threads it starts later) for its
// lifetime, so that they can be taken with sigwait(); restores the previous mask afterwards.
class BlockedStopSignals
{
public:
    BlockedStopSignals()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~BlockedStopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedStopSignals(const BlockedStopSignals&) = delete;
    BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

    const sigset_t& set() const { return set_; }

private:
    sigset_t set_;
    sigset_t previous_;
};

}  // namespace

int RunServeCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err)
{
    CommandOptions options;
    if (auto error = options.Parse(args, {"--db", "--listen", "--port"}, {}); !error.empty()) {
        err << "serve: " << error << "\n";
        return kExitUsage;
    }
    const std::string* dbPath = options.Value("--db");
    if (dbPath == nullptr) {
        err << "serve: --db FILE is required\n";
        return kExitUsage;
    }
    const std::string host =
        options.Value("--listen") ? *options.Value("--listen") : kDefaultListen;
    int port = kDefaultPort;
    if (const std::string* text = options.Value("--port")) {
        const auto parsed = ParseInteger(*text, 0, 65535);
        if (!parsed) {
            err << "serve: --port must be a number from 0 to 65535\n";
            return kExitUsage;
        }
        port = *parsed;
    }
    if (host.empty()) {
        err << "serve: --listen must not be empty\n";
        return kExitUsage;
    }

    BlockedStopSignals signals;
    // One database connection per worker thread of the web service.
    const auto db =
        Database::Open(*dbPath, Database::Mode::ReadOnly, static_cast<int>(kHttpWorkers));
    if (!db) {
        err << "serve: " << db.message() << "\n";
        return kExitFailed;
    }
    HttpService service(**db);
    std::string error;
    const int bound = service.Bind(host, port, error);
    if (bound < 0) {
        err << "serve: " << error << "\n";
        return kExitFailed;
    }
    out << "listening on http://" << host << ":" << bound << "/" << std::endl;

    std::thread waiter([&service, &signals] {
        int signalNumber = 0;
        sigwait(&signals.set(), &signalNumber);
        service.Stop();
    });
    const bool served = service.Run();
    // Wake the waiter when serving ended without a signal; a finished waiter ignores this.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!served) {
        err << "serve: the service stopped unexpectedly\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace ombrix::server
