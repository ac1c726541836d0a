#pragma once
// Draws the line chart: the card (the skin's card look), its title, the figures of the shown
// stretch, the round-trip axis with its grid, the round trips as a line and the lost requests
// as red marks. Drawn with QPainter alone: Qt Charts is left out, its library load would cost
// the window's start-up.

#include "core/net/round_trip_series.h"

#include <QFont>
#include <QRect>

#include <chrono>

class QPainter;

namespace ombrix::windows {

// The plot inside the card, in the card's own pixels.
inline constexpr QRect kChartPlot{56, 44, 458, 112};

void PaintLineChart(QPainter& painter, const QRect& card, const QFont& font,
                    const net::RoundTripSeries& series, std::chrono::seconds span);

}  // namespace ombrix::windows
