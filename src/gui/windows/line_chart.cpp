/*
 * Shows a line monitor's samples over one of two spans, reading them afresh for each paint and
 * each query. The span buttons go through SetSpan, which keeps the button states and the drawn
 * span in step. A timer triggers the repaints and is meant to run only while the chart is visible
 * and not paused; the show and hide events and SetPaused start and stop it between them. The
 * monitor is held by reference and must outlive the chart.
 */
#include "gui/windows/line_chart.h"

#include "core/common/messages.h"
#include "core/session/monitor_texts.h"
#include "gui/windows/line_chart_paint.h"

#include <QPainter>
#include <QPushButton>

namespace ombrix::windows {
namespace {

// The two span buttons at the card's top right, as the skin's chips are styled.
constexpr QRect kMinuteButton{396, 7, 56, 22};
constexpr QRect kFiveMinutesButton{456, 7, 62, 22};

// The button belongs to its parent widget, which deletes it. It takes no keyboard focus, so a
// click leaves the focus where it was.
QPushButton* SpanButtonAt(QWidget* parent, std::string_view text, const QRect& place)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setGeometry(place);
    button->setCheckable(true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid transparent; border-radius: 4px; color: #6f7d96;"
        " background: transparent; font-size: 12px; }"
        "QPushButton:hover { color: #2f6bff; }"
        "QPushButton:checked { border-color: #2f6bff; color: #2f6bff; background: #eef3ff;"
        " font-weight: bold; }"));
    return button;
}

}  // namespace

LineChart::LineChart(const session::LineMonitor& monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor)
{
    setGeometry(kLineChartRect);
    minuteButton_ = SpanButtonAt(this, common::kChartMinuteText, kMinuteButton);
    fiveMinutesButton_ = SpanButtonAt(this, common::kChartFiveMinutesText, kFiveMinutesButton);
    minuteButton_->setChecked(true);
    connect(minuteButton_, &QPushButton::clicked, this, [this] { SetSpan(kChartMinute); });
    connect(fiveMinutesButton_, &QPushButton::clicked, this,
            [this] { SetSpan(kChartFiveMinutes); });
    // Only the interval is set here; the timer first starts when the chart is shown.
    refresh_.setInterval(kChartRefresh);
    connect(&refresh_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LineChart::SetSpan(std::chrono::seconds span)
{
    span_ = span;
    // Both states are set each time because a click toggles a checkable button by itself: clicking
    // the span already shown would otherwise leave neither button checked.
    minuteButton_->setChecked(span == kChartMinute);
    fiveMinutesButton_->setChecked(span != kChartMinute);
    update();
}

QPushButton* LineChart::SpanButton(std::chrono::seconds span) const
{
    return span == kChartMinute ? minuteButton_ : fiveMinutesButton_;
}

std::size_t LineChart::ShownSamples() const
{
    return SamplesWithin(monitor_.Series().Samples(), span_);
}

int LineChart::AxisTop() const
{
    // The local series keeps the samples alive for the reference below, and makes the count and
    // the peak come from the same samples.
    const net::RoundTripSeries series = monitor_.Series();
    const auto& samples = series.Samples();
    // Only the samples within the span count towards the peak, so an older spike stops stretching
    // the axis once it has left the span.
    return ChartAxisTop(PeakOf(samples, SamplesWithin(samples, span_)));
}

QStringList LineChart::FigureTexts() const
{
    const net::RoundTripSeries series = monitor_.Series();
    const net::SeriesFigures figures = series.Figures(SamplesWithin(series.Samples(), span_));
    return {QString::fromStdString(session::CurrentRoundTripText(figures)),
            QString::fromStdString(session::MeanRoundTripText(figures)),
            QString::fromStdString(session::MonitorLossText(figures))};
}

void LineChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One series serves the whole paint, so the figures, axis and line agree with each other.
    const net::RoundTripSeries series = monitor_.Series();
    PaintLineChart(painter, rect(), font(), series, span_);
}

void LineChart::SetPaused(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        refresh_.stop();
    } else if (isVisible()) {
        // A chart unpaused while hidden does not start here; showEvent starts it later. The update
        // draws at once instead of waiting for the first tick.
        refresh_.start();
        update();
    }
}

void LineChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Being shown does not end a pause, so a paused chart stays still until SetPaused(false).
    if (!paused_) refresh_.start();
}

void LineChart::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refresh_.stop();
}

}  // namespace ombrix::windows
