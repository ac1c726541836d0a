#include "server/admin/serve_command.h"

#include "server/admin/command_options.h"
#include "server/http/http_service.h"
#include "server/rules/field_rules.h"
#include "server/storage/database.h"

#include <pthread.h>

#include <csignal>
#include <optional>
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

int ServeCommand(const CommandContext& ctx, CommandArgs args)
{
    std::string host = kDefaultListen;
    int port = kDefaultPort;
    // Blocked before the database and the service start threads, so that only the waiter below
    // takes the signals.
    std::optional<BlockedStopSignals> signals;
    const auto check = [&](const CommandOptions& options) {
        if (options.Value("--db") == nullptr) return ctx.Usage("--db FILE is required");
        if (const std::string* listen = options.Value("--listen")) host = *listen;
        if (const std::string* text = options.Value("--port")) {
            const auto parsed = ParseInteger(*text, 0, 65535);
            if (!parsed) return ctx.Usage("--port must be a number from 0 to 65535");
            port = *parsed;
        }
        if (host.empty()) return ctx.Usage("--listen must not be empty");
        signals.emplace();
        return static_cast<int>(kExitOk);
    };
    const auto serve = [&](const CommandOptions&, Database& db) {
        HttpService service(db);
        std::string error;
        const int bound = service.Bind(host, port, error);
        if (bound < 0) return ctx.Failed(error);
        ctx.out << "listening on http://" << host << ":" << bound << "/" << std::endl;

        std::thread waiter([&service, &signals] {
            int signalNumber = 0;
            sigwait(&signals->set(), &signalNumber);
            service.Stop();
        });
        const bool served = service.Run();
        // Wake the waiter when serving ended without a signal; a finished waiter ignores this.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        if (!served) return ctx.Failed("the service stopped unexpectedly");
        return static_cast<int>(kExitOk);
    };
    // One database connection per worker thread of the web service.
    return RunCommand(ctx, args,
                      {{"--db", "--listen", "--port"},
                       {},
                       {},
                       Database::Mode::ReadOnly,
                       static_cast<int>(kHttpWorkers)},
                      check, serve);
}

}  // namespace ombrix::server
