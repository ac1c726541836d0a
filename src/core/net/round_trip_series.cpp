#include "core/net/round_trip_series.h"

#include <algorithm>
#include <cmath>

namespace ombrix::net {

double SeriesFigures::LossPercent() const
{
    if (samples == 0) return 0.0;
    return 100.0 * static_cast<double>(samples - answered) / static_cast<double>(samples);
}

void RoundTripSeries::Add(RoundTripSample sample)
{
    if (capacity_ == 0) return;
    if (samples_.size() == capacity_) samples_.pop_front();
    samples_.push_back(sample);
}

SeriesFigures RoundTripSeries::Figures(std::size_t count) const
{
    SeriesFigures figures;
    count = std::min(count, samples_.size());
    if (count == 0) return figures;
    double sum = 0;
    double differences = 0;
    int pairs = 0;
    std::optional<double> previous;
    for (auto it = samples_.end() - static_cast<std::ptrdiff_t>(count); it != samples_.end();
         ++it) {
        ++figures.samples;
        if (!it->milliseconds) continue;
        const double value = *it->milliseconds;
        ++figures.answered;
        sum += value;
        if (previous) {
            differences += std::abs(value - *previous);
            ++pairs;
        }
        previous = value;
    }
    figures.current = samples_.back().milliseconds;
    if (figures.answered > 0) figures.mean = sum / figures.answered;
    if (pairs > 0) figures.jitter = differences / pairs;
    return figures;
}

}  // namespace ombrix::net
