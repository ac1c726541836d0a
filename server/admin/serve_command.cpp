#include "server/admin/serve_command.h"

#include "server/admin/command_options.h"
#include "server/http/http_service.h"
#include "server/rules/field_rules.h"
#include "server/storage/database.h"
#include "server/storage/login_address_pruning.h"

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <thread>

namespace ombrix::server {
namespace {

constexpr const char* kDefaultListen = "127.0.0.1";
constexpr int kDefaultPort = 8080;
constexpr const char* kAddressDaysOption = "--address-days";
constexpr int kMaxAddressDays = 36'500;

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

// The options that change the login throttle (check_limits.h), with their ranges.
struct LimitOption
{
    const char* name;
    int min;
    int max;
    void (*apply)(CheckLimits& limits, int value);
};

constexpr LimitOption kLimitOptions[] = {
    {"--backoff-after", 1, 1'000'000, [](CheckLimits& l, int v) { l.backoff.freeFailures = v; }},
    {"--backoff-first", 0, 86'400,
     [](CheckLimits& l, int v) { l.backoff.first = std::chrono::seconds(v); }},
    {"--backoff-max", 0, 86'400,
     [](CheckLimits& l, int v) { l.backoff.longest = std::chrono::seconds(v); }},
    {"--address-burst", 0, 1'000'000, [](CheckLimits& l, int v) { l.addressBurst = v; }},
    {"--address-refill", 1, 86'400,
     [](CheckLimits& l, int v) { l.addressRefill = std::chrono::seconds(v); }},
    {"--hash-workers", 1, 256,
     [](CheckLimits& l, int v) { l.hashWorkers = static_cast<unsigned>(v); }},
    {"--hash-queue", 0, 100'000,
     [](CheckLimits& l, int v) { l.hashQueue = static_cast<unsigned>(v); }},
};

}  // namespace

int ServeCommand(const CommandContext& ctx, CommandArgs args)
{
    std::string host = kDefaultListen;
    int port = kDefaultPort;
    CheckLimits limits;
    AddressRetention retention;
    // Blocked before the database and the service start threads, so that only the waiter below
    // takes the signals.
    std::optional<BlockedStopSignals> signals;
    const auto check = [&](const CommandOptions& options) {
        if (const std::string* listen = options.Value("--listen")) host = *listen;
        if (const std::string* text = options.Value("--port")) {
            const auto parsed = ParseInteger(*text, 0, 65535);
            if (!parsed) return ctx.Usage("--port must be a number from 0 to 65535");
            port = *parsed;
        }
        if (host.empty()) return ctx.Usage("--listen must not be empty");
        if (const std::string* text = options.Value(kAddressDaysOption)) {
            const auto parsed = ParseInteger(*text, 1, kMaxAddressDays);
            if (!parsed) {
                return ctx.Usage(std::string(kAddressDaysOption) + " must be a number from 1 to " +
                                 std::to_string(kMaxAddressDays));
            }
            retention.unused = std::chrono::days(*parsed);
        }
        for (const LimitOption& option : kLimitOptions) {
            const std::string* text = options.Value(option.name);
            if (text == nullptr) continue;
            const auto parsed = ParseInteger(*text, option.min, option.max);
            if (!parsed) {
                return ctx.Usage(std::string(option.name) + " must be a number from " +
                                 std::to_string(option.min) + " to " + std::to_string(option.max));
            }
            option.apply(limits, *parsed);
        }
        signals.emplace();
        return static_cast<int>(kExitOk);
    };
    const auto serve = [&](const CommandOptions&, Database& db) {
        HttpService service(db, {}, limits);
        const auto bound = service.Bind(host, port);
        if (!bound) return ctx.Failed(bound.error());
        ctx.out << "listening on http://" << host << ":" << *bound << "/" << std::endl;
        LoginAddressPruning pruning(db, retention, limits.now);
        pruning.Start();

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
    // One database connection per thread that uses it: the web service's workers, the check
    // workers (which write the login throttle's state) and the pruning of old login addresses.
    // RunCommand opens the database after
    // the check, which sets the number from the options.
    CommandShape shape{Database::Mode::Existing, 1};
    const CommandCheck checkAndCount = [&](const CommandOptions& options) {
        const int checked = check(options);
        shape.connections = static_cast<int>(kHttpWorkers + limits.hashWorkers + 1);
        return checked;
    };
    return RunCommand(ctx, args, shape, checkAndCount, serve);
}

}  // namespace ombrix::server
