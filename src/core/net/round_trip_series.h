#pragma once
// The round trips of a line measured one request at a time, oldest first, with the figures of
// its most recent stretch: the current value, the mean, the loss and the jitter (the mean
// absolute difference of consecutive answered requests). Holds at most `capacity` samples;
// the oldest go first.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace ombrix::net {

struct RoundTripSample
{
    std::chrono::system_clock::time_point when;
    std::optional<double> milliseconds;  // empty: lost
};

struct SeriesFigures
{
    int samples = 0;
    int answered = 0;
    std::optional<double> current;  // the newest sample's round trip
    std::optional<double> mean;
    std::optional<double> jitter;
    double LossPercent() const;  // 0 with no samples
};

class RoundTripSeries
{
public:
    explicit RoundTripSeries(std::size_t capacity = 300) : capacity_(capacity) {}

    void Add(RoundTripSample sample);
    void Clear() { samples_.clear(); }

    const std::deque<RoundTripSample>& Samples() const { return samples_; }
    // Figures of the newest `count` samples (all of them when there are fewer).
    SeriesFigures Figures(std::size_t count) const;
    SeriesFigures Figures() const { return Figures(samples_.size()); }

private:
    std::size_t capacity_;
    std::deque<RoundTripSample> samples_;
};

}  // namespace ombrix::net
