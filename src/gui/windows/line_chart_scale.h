#pragma once
// The line chart's arithmetic, apart from its drawing: the round-trip axis rounded up to a
// plain figure, and where a sample lies in the plot.

#include "core/net/round_trip_series.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace ombrix::windows {

// The two stretches of time the chart shows.
inline constexpr std::chrono::seconds kChartMinute{60};
inline constexpr std::chrono::seconds kChartFiveMinutes{300};

// The top of the round-trip axis: the first of 50, 100, 200, 500, 1000, 2000, 5000 ms that
// is at least `peak`, beyond that the next whole 5000 ms.
int ChartAxisTop(double peak);

// The horizontal place of a sample `age` older than the newest in a plot `width` wide that
// shows `span`: the newest at `width`, one `span` old at 0; none when older than `span`.
std::optional<double> ChartX(std::chrono::milliseconds age, std::chrono::milliseconds span,
                             double width);

// The vertical place of a round trip in a plot `height` high whose axis ends at `top`: 0 ms at
// `height`, `top` and more at 0.
double ChartY(double milliseconds, int top, double height);

// How many of the newest samples are younger than `span` before the newest one (60 samples
// a second apart for a minute).
std::size_t SamplesWithin(const std::deque<net::RoundTripSample>& samples,
                          std::chrono::milliseconds span);

// The longest answered round trip of the `newest` samples; 0 when none was answered.
double PeakOf(const std::deque<net::RoundTripSample>& samples, std::size_t newest);

}  // namespace ombrix::windows
