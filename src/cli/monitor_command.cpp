/*
 * Settles a line's name into one IPv4 address through the catalogue and a host lookup, then pings
 * that address on a fixed one-second schedule. Bad arguments, an unknown line and a failed lookup
 * end the command before the loop. Inside the loop a lost reply or a socket error only becomes
 * part of the printed line, and the watch goes on. Each sample also enters a series, which
 * supplies the running loss and jitter.
 */
#include "cli/burst_output.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/stop_signal.h"

#include "core/net/burst_ping.h"
#include "core/net/round_trip_series.h"
#include "core/platform/host_lookup.h"
#include "core/platform/ipv4_address.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace ombrix::cli {
namespace {

// 604800 seconds, one week: the upper limit of --seconds and also the size given to the series.
constexpr int kMaxMonitorSeconds = 7 * 24 * 3600;

std::string UtcText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The longest usual text, such as 1970-01-01T00:00:00Z, takes 20 characters and a terminating
    // zero, so 32 bytes hold it.
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

// One echo request a second to a line's server, one JSON line a second: the time, the round
// trip (null when lost) and the loss and jitter since the start. Runs for --seconds S, or
// until SIGINT or SIGTERM.
int RunMonitorCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    const auto line = args.Option("line");
    if (!line || line->empty()) return UsageError("monitor needs --line NAME");
    std::optional<int> seconds;
    if (const auto text = args.Option("seconds")) {
        seconds = WholeNumber(*text, 1, kMaxMonitorSeconds);
        if (!seconds)
            return UsageError("--seconds takes a number from 1 to " +
                              std::to_string(kMaxMonitorSeconds));
    }
    session::ClientState client;
    LoadCatalogue(client);
    std::string address;
    for (const catalogue::ServerRecord& server : client.Catalogue().Servers())
        if (server.name == *line) {
            address = server.address;
            break;
        }
    // Empty means that no record matched; a matching record without an address ends here too.
    if (address.empty()) {
        std::fprintf(stderr, "no line named %s in the catalogue\n", line->c_str());
        return kExitFailed;
    }
    // Looked up once: every request of the watch goes to the same address.
    const platform::HostLookup found = platform::LookUpHosts({address}).front();
    if (!found) {
        std::fprintf(stderr, "the address %s of line %s does not resolve\n", address.c_str(),
                     line->c_str());
        return kExitFailed;
    }
    address = platform::Ipv4Text(*found);

    CatchStopSignals();
    net::RoundTripSeries series(static_cast<std::size_t>(kMaxMonitorSeconds));
    const net::BurstSettings one{1, std::chrono::milliseconds(0)};
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; !seconds || tick < *seconds; ++tick) {
        // Each tick is due at start plus its number of seconds, so the time a ping takes does not
        // add up over the run. With --seconds 3 the requests are due at 0, 1 and 2 seconds.
        if (StopRequestedBefore(start + std::chrono::seconds(tick))) break;
        const auto when = std::chrono::system_clock::now();
        const auto figures = net::PingHostsBurst({address}, one).front();
        // The burst holds a single request, so its minimum is that request's round trip, or empty
        // when it was lost.
        const std::optional<double> roundTrip = figures->minimum;
        series.Add({when, roundTrip});
        const net::SeriesFigures running = series.Figures();
        nlohmann::ordered_json object;
        object["time"] = UtcText(when);
        object["rtt"] = Milliseconds(roundTrip);
        // Keeps one decimal: 33.333 becomes 333.33, rounds to 333 and is printed as 33.3.
        object["loss"] = std::round(running.LossPercent() * 10.0) / 10.0;
        object["jitter"] = Milliseconds(running.jitter);
        if (figures->socketError) object["error"] = "socket";
        PrintResult(object, true);
    }
    return kExitOk;
}

}  // namespace ombrix::cli
