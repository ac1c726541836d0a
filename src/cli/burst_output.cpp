/*
 * Turns the text of the burst options into settings within the probe's limits, and a burst's
 * figures into the JSON fields printed for one host.
 */
#include "cli/burst_output.h"

#include "cli/commands.h"

#include <charconv>
#include <cmath>

namespace ombrix::cli {

std::optional<int> WholeNumber(const std::string& text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading space or plus sign. "12x" stops before the end, and a number too
    // large for int sets error; both give nothing.
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<net::BurstSettings> BurstOptions(const Arguments& args)
{
    net::BurstSettings settings;
    // A missing --burst looks the same as an empty one here, so a caller that needs to know
    // whether a burst was asked for has to test the option itself.
    const std::string count = args.Option("burst").value_or("");
    if (!count.empty()) {
        const auto requests = WholeNumber(count, 1, net::kBurstMaxRequests);
        if (!requests) {
            UsageError("--burst takes a number of requests from 1 to " +
                       std::to_string(net::kBurstMaxRequests));
            return std::nullopt;
        }
        settings.requests = *requests;
    }
    // An empty --interval is an error, unlike an empty --burst, since WholeNumber refuses empty
    // text.
    if (const auto interval = args.Option("interval")) {
        const auto milliseconds =
            WholeNumber(*interval, 0, static_cast<int>(net::kBurstMaxInterval.count()));
        if (!milliseconds) {
            UsageError("--interval takes milliseconds from 0 to " +
                       std::to_string(net::kBurstMaxInterval.count()));
            return std::nullopt;
        }
        settings.interval = std::chrono::milliseconds(*milliseconds);
    }
    return settings;
}

nlohmann::ordered_json Milliseconds(const std::optional<double>& value)
{
    if (!value) return nullptr;
    // 12.34567 becomes 12345.67, rounds to 12346 and gives 12.346.
    return std::round(*value * 1000.0) / 1000.0;
}

void AddBurstFigures(nlohmann::ordered_json& object,
                     const std::optional<net::BurstFigures>& figures)
{
    const net::BurstFigures f = figures.value_or(net::BurstFigures{});
    object["sent"] = f.sent;
    object["received"] = f.received;
    // One decimal is kept: 33.333 becomes 333.33, then 333, then 33.3.
    object["loss"] = std::round(f.LossPercent() * 10.0) / 10.0;
    object["min"] = Milliseconds(f.minimum);
    object["mean"] = Milliseconds(f.mean);
    object["max"] = Milliseconds(f.maximum);
    object["jitter"] = Milliseconds(f.jitter);
    // The "error" key is present only in these two cases, so its absence means that the host was
    // resolved and the socket worked.
    if (!figures)
        object["error"] = "unresolved";
    else if (f.socketError)
        object["error"] = "socket";
}

}  // namespace ombrix::cli
