#pragma once
// LineChart, the connected line's round trips in the main window: a card over the skin's
// engine card with the figures of the shown stretch (current, mean, loss), the round trips as a
// line over the last 60 s or 5 min (two small buttons switch), lost requests as red marks. It
// keeps no samples: it reads the monitor of the client state once a second while it is shown.

#include "core/session/line_monitor.h"
#include "gui/windows/line_chart_scale.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstddef>

class QPushButton;

namespace ombrix::windows {

// The skin's engine card, in the main window's client pixels: the chart covers it.
inline constexpr QRect kLineChartRect{246, 306, 530, 184};
inline constexpr std::chrono::seconds kChartRefresh{1};

class LineChart : public QWidget
{
    Q_OBJECT
public:
    LineChart(const session::LineMonitor& monitor, QWidget* parent);

    // The stretch of time shown: kChartMinute (the start) or kChartFiveMinutes.
    std::chrono::seconds Span() const { return span_; }
    void SetSpan(std::chrono::seconds span);
    QPushButton* SpanButton(std::chrono::seconds span) const;

    // What the chart shows now, read from the monitor: the samples within the span, the top of
    // its round-trip axis and its three figure texts.
    std::size_t ShownSamples() const;
    int AxisTop() const;
    QStringList FigureTexts() const;

    // A chart in a window that is not on screen (minimised) reads nothing; shown again, it
    // draws the newest samples at once and once a second after.
    void SetPaused(bool paused);
    bool Refreshing() const { return refresh_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const session::LineMonitor& monitor_;
    std::chrono::seconds span_ = kChartMinute;
    QPushButton* minuteButton_ = nullptr;
    QPushButton* fiveMinutesButton_ = nullptr;
    QTimer refresh_;
    bool paused_ = false;
};

}  // namespace ombrix::windows
