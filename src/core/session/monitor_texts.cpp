/*
 * Turns series figures into display text by rounding them to whole numbers and putting them into
 * the shared format strings. An empty optional or a sample count of zero selects the dash, so a
 * figure that was not measured is not shown as 0.
 */
#include "core/session/monitor_texts.h"

#include "core/common/messages.h"

#include <cmath>
#include <cstdio>

namespace ombrix::session {
namespace {

std::string Format(const char* format, const std::string& value)
{
    char text[128];
    // The format must take exactly one string. A result over 127 bytes is cut to fit the buffer.
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

// "32 ms", or "—" without a value.
std::string RoundTrip(const std::optional<double>& milliseconds)
{
    if (!milliseconds) return std::string(common::kNoMonitorFigureText);
    char text[32];
    // lround rounds halves away from zero, so 31.5 becomes 32; the cast is needed because it
    // returns a long and a variadic call converts nothing.
    std::snprintf(text, sizeof text, common::kRoundTripFormat,
                  static_cast<int>(std::lround(*milliseconds)));
    return text;
}

}  // namespace

int RoundedLossPercent(const net::SeriesFigures& figures)
{
    // A small loss can read as none: 0.4 gives 0, 0.5 gives 1.
    return static_cast<int>(std::lround(figures.LossPercent()));
}

std::optional<int> TrayRoundTrip(const net::SeriesFigures& figures)
{
    const std::optional<double> shown = figures.current ? figures.current : figures.mean;
    if (!shown) return std::nullopt;
    return static_cast<int>(std::lround(*shown));
}

std::string TrayFiguresText(const net::SeriesFigures& figures)
{
    if (figures.samples == 0) return std::string(common::kTrayToolTip);
    const std::optional<int> roundTrip = TrayRoundTrip(figures);
    const std::string shown =
        roundTrip ? std::to_string(*roundTrip) : std::string(common::kNoMonitorFigureText);
    char text[160];
    // The temporary string lives until the call ends, so its pointer stays valid while snprintf
    // reads it.
    std::snprintf(text, sizeof text, common::kTrayFiguresFormat,
                  std::string(common::kTrayToolTip).c_str(), shown.c_str(),
                  RoundedLossPercent(figures));
    return text;
}

std::string CurrentRoundTripText(const net::SeriesFigures& figures)
{
    return Format(common::kCurrentRoundTripFormat, RoundTrip(figures.current));
}

std::string MeanRoundTripText(const net::SeriesFigures& figures)
{
    return Format(common::kMeanRoundTripFormat, RoundTrip(figures.mean));
}

std::string MonitorLossText(const net::SeriesFigures& figures)
{
    if (figures.samples == 0)
        return Format(common::kMonitorLossFormat, std::string(common::kNoMonitorFigureText));
    // The percent sign is joined to the number here, so the dash above stands without one.
    return Format(common::kMonitorLossFormat, std::to_string(RoundedLossPercent(figures)) + "%");
}

}  // namespace ombrix::session
