/*
 * Checks the figures worked out from a series of round-trip times in which a lost probe is a
 * sample without a value. Each case fills a series in order of time and asks for the figures of
 * its newest samples, limited by both the series' capacity and the window.
 */
#include "core/net/round_trip_series.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix::net {
namespace {

using namespace std::chrono_literals;

RoundTripSeries SeriesOf(const std::vector<std::optional<double>>& values, std::size_t capacity)
{
    RoundTripSeries series(capacity);
    // Samples lie one second apart, from the clock's epoch on, so the runs do not depend on the
    // current time.
    std::chrono::system_clock::time_point when{};
    for (const auto& value : values) {
        series.Add({when, value});
        when += 1s;
    }
    return series;
}

TEST(RoundTripSeries, FiguresOfTheNewestSamples)
{
    struct Case
    {
        const char* name;
        std::vector<std::optional<double>> values;
        std::size_t capacity;
        std::size_t window;
        int samples;
        double loss;
        std::optional<double> current;
        std::optional<double> mean;
        std::optional<double> jitter;
    };
    const std::optional<double> lost;
    // Losses count as samples but not towards mean or jitter: 10, lost, 30 gives a mean of 20 and
    // a jitter of 30 - 10 = 20, taken across the gap.
    const Case cases[] = {
        {"empty", {}, 10, 10, 0, 0, std::nullopt, std::nullopt, std::nullopt},
        {"steady", {20, 20, 20}, 10, 10, 3, 0, 20, 20, 0},
        {"a loss between two answers", {10, lost, 30}, 10, 10, 3, 100.0 / 3, 30, 20, 20},
        {"newest lost", {10, 30, lost}, 10, 10, 3, 100.0 / 3, std::nullopt, 20, 20},
        {"window of the newest two", {100, 10, 30}, 10, 2, 2, 0, 30, 20, 20},
        {"capacity drops the oldest", {100, 10, 30}, 2, 10, 2, 0, 30, 20, 20},
        {"all lost", {lost, lost}, 10, 10, 2, 100, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const SeriesFigures f = SeriesOf(c.values, c.capacity).Figures(c.window);
        EXPECT_EQ(f.samples, c.samples) << c.name;
        // One loss in three is 33.33... percent, which a double cannot hold exactly; the other
        // figures are whole numbers and are compared directly.
        EXPECT_NEAR(f.LossPercent(), c.loss, 1e-9) << c.name;
        EXPECT_EQ(f.current, c.current) << c.name;
        EXPECT_EQ(f.mean, c.mean) << c.name;
        EXPECT_EQ(f.jitter, c.jitter) << c.name;
    }
}

}  // namespace
}  // namespace ombrix::net
