/*
 * Stateless arithmetic from times to axis and pixel values. Samples must be ordered oldest first:
 * SamplesWithin counts back from the end, PeakOf takes that count, its peak sets ChartAxisTop, and
 * that top scales ChartY.
 */
#include "gui/windows/line_chart_scale.h"

#include <algorithm>
#include <cmath>

namespace ombrix::windows {

int ChartAxisTop(double peak)
{
    for (int top : {50, 100, 200, 500, 1000, 2000, 5000}) {
        if (peak <= top) return top;
    }
    // A peak of 5200 gives ceil(1.04) = 2, so 10000.
    return static_cast<int>(std::ceil(peak / 5000.0)) * 5000;
}

std::optional<double> ChartX(std::chrono::milliseconds age, std::chrono::milliseconds span,
                             double width)
{
    if (age.count() < 0 || age > span || span.count() <= 0) return std::nullopt;
    const double share = static_cast<double>(age.count()) / static_cast<double>(span.count());
    return width * (1.0 - share);
}

double ChartY(double milliseconds, int top, double height)
{
    // Without a usable axis the point lies on the base line, and nothing is divided by zero.
    if (top <= 0) return height;
    const double share = std::clamp(milliseconds / top, 0.0, 1.0);
    return height * (1.0 - share);
}

std::size_t SamplesWithin(const std::deque<net::RoundTripSample>& samples,
                          std::chrono::milliseconds span)
{
    if (samples.empty()) return 0;
    const auto newest = samples.back().when;
    std::size_t count = 0;
    for (auto it = samples.rbegin(); it != samples.rend(); ++it, ++count) {
        // At one sample a second and a span of 60 s, the sample exactly 60 s old ends the count at
        // 60.
        if (newest - it->when >= span) break;
    }
    return count;
}

double PeakOf(const std::deque<net::RoundTripSample>& samples, std::size_t newest)
{
    double peak = 0.0;
    // Keeps the start iterator from stepping back past begin().
    newest = std::min(newest, samples.size());
    for (auto it = samples.end() - static_cast<std::ptrdiff_t>(newest); it != samples.end(); ++it)
        if (it->milliseconds) peak = std::max(peak, *it->milliseconds);
    return peak;
}

}  // namespace ombrix::windows
