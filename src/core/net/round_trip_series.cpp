/*
 * Keeps a bounded queue of round trips and works out figures for its newest part. Figures copies
 * the wanted samples into a list and leaves mean and jitter to FiguresOf.
 */
#include "core/net/round_trip_series.h"

#include "core/net/burst_probe.h"

#include <algorithm>
#include <vector>

namespace ombrix::net {

double SeriesFigures::LossPercent() const
{
    if (samples == 0) return 0.0;
    // With 20 samples and 18 answered this gives 10.
    return 100.0 * static_cast<double>(samples - answered) / static_cast<double>(samples);
}

void RoundTripSeries::Add(RoundTripSample sample)
{
    // Without this, a capacity of 0 would lead to pop_front on an empty deque.
    if (capacity_ == 0) return;
    if (samples_.size() == capacity_) samples_.pop_front();
    samples_.push_back(sample);
}

SeriesFigures RoundTripSeries::Figures(std::size_t count) const
{
    SeriesFigures figures;
    count = std::min(count, samples_.size());
    if (count == 0) return figures;
    std::vector<std::optional<double>> roundTrips;
    roundTrips.reserve(count);
    for (auto it = samples_.end() - static_cast<std::ptrdiff_t>(count); it != samples_.end(); ++it)
        roundTrips.push_back(it->milliseconds);
    const BurstFigures burst = FiguresOf(roundTrips);
    figures.samples = burst.sent;
    figures.answered = burst.received;
    // Empty when the newest request was lost, even if the mean has a value.
    figures.current = samples_.back().milliseconds;
    figures.mean = burst.mean;
    figures.jitter = burst.jitter;
    return figures;
}

}  // namespace ombrix::net
