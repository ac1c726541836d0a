/*
 * Draws the chart in layers: card and title, figures, axis, then the samples, so the round trips
 * lie over the grid. PaintLineChart counts the shown samples once and uses that count for the
 * figures, the axis top and the points, which keeps them consistent. PointsOf turns samples into
 * card pixels and PaintSamples draws them. The helpers take the font from the painter and change
 * its size and weight, so the caller's font must be set first.
 */
#include "gui/windows/line_chart_paint.h"

#include "core/common/messages.h"
#include "core/session/line_figures.h"
#include "core/session/monitor_texts.h"
#include "gui/windows/alert_colour.h"
#include "gui/windows/line_chart_scale.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <vector>

namespace ombrix::windows {
namespace {

// The skin's palette (tools/skin_generator/skin_style.h): card, lines, text, accent.
const QColor kCard{0xff, 0xff, 0xff};
const QColor kCardLine{0xd9, 0xe1, 0xee};
const QColor kAxisLine{0xc3, 0xcf, 0xe2};
const QColor kText{0x1e, 0x2a, 0x44};
const QColor kMuted{0x6f, 0x7d, 0x96};
const QColor kBlue{0x2f, 0x6b, 0xff};

// The weight is set either way, so text after the bold title does not inherit it.
QFont SizedFont(QFont font, int pixels, bool bold = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The format must take exactly one string; a longer result is cut to 63 bytes and stays
// terminated.
QString Formatted(const char* format, const char* value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

QString AxisLabel(int milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, common::kChartAxisFormat, milliseconds);
    return QString::fromUtf8(text);
}

void PaintCard(QPainter& p, const QRect& card)
{
    p.setPen(QPen(kCardLine, 1));
    p.setBrush(kCard);
    // Half a pixel inward puts the 1-pixel outline on pixel centres, so antialiasing does not
    // spread the straight edges over two pixels.
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The title as the skin draws the other cards' titles.
    p.fillRect(QRect(10, 11, 3, 14), kBlue);
    p.setFont(SizedFont(p.font(), 13, true));
    p.setPen(kText);
    p.drawText(QRect(19, 8, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(common::kLineChartTitle));
}

void PaintFigures(QPainter& p, const net::SeriesFigures& figures)
{
    const QString texts[] = {QString::fromStdString(session::CurrentRoundTripText(figures)),
                             QString::fromStdString(session::MeanRoundTripText(figures)),
                             QString::fromStdString(session::MonitorLossText(figures))};
    // Without samples there is no loss to judge, and the loss text keeps its plain colour.
    const bool poor =
        figures.samples > 0 && session::RoundedLossPercent(figures) >= session::kPoorLineLoss;
    const QColor colours[] = {figures.current ? kBlue : AlertColour(), kText,
                              poor ? AlertColour() : kText};
    // In the title's row, between the title and the span buttons.
    int x = 112;
    for (int i = 0; i < 3; ++i) {
        p.setFont(SizedFont(p.font(), 13, i == 0));
        p.setPen(colours[i]);
        const QRect box(x, 8, 130, 20);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        // Measured in the font just set: a first text 70 wide puts the second at 112 + 70 + 24 =
        // 206.
        x += QFontMetrics(p.font()).horizontalAdvance(texts[i]) + 24;
    }
}

void PaintAxis(QPainter& p, const QRect& plot, int top, std::chrono::seconds span)
{
    p.setFont(SizedFont(p.font(), 11));
    for (int step = 0; step <= 2; ++step) {
        // With a top of 200 the lines stand for 0, 100 and 200 ms, at 112, 56 and 0 pixels below
        // the plot's top. The tops from ChartAxisTop are even, so the half is exact.
        const int value = top * step / 2;
        const qreal y = plot.top() + ChartY(value, top, plot.height());
        p.setPen(step == 0 ? QPen(kAxisLine, 1) : QPen(kCardLine, 1, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kMuted);
        p.drawText(QRectF(0, y - 9, plot.left() - 6, 18), Qt::AlignRight | Qt::AlignVCenter,
                   AxisLabel(value));
    }
    const std::string_view spanText =
        span == kChartMinute ? common::kChartMinuteText : common::kChartFiveMinutesText;
    const QRect below(plot.left(), plot.bottom() + 4, plot.width(), 16);
    // The format needs a terminated string, which a view does not promise; the temporary lives
    // until the call ends.
    p.drawText(below, Qt::AlignLeft | Qt::AlignVCenter,
               Formatted(common::kChartAgoFormat, std::string(spanText).c_str()));
    p.drawText(below, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(common::kChartNowText));
}

// The answered samples as runs of points (a lost one ends a run), the lost ones as places.
struct PlotPoints
{
    std::vector<QPolygonF> runs;
    std::vector<qreal> lost;
};

PlotPoints PointsOf(const net::RoundTripSeries& series, std::size_t shown, const QRect& plot,
                    int top, std::chrono::seconds span)
{
    PlotPoints points;
    const auto& samples = series.Samples();
    // Needs at least one sample, since back() on an empty deque is undefined. Ages count from the
    // newest sample and not from the clock, so the newest sits at the right edge.
    const auto newest = samples.back().when;
    bool inRun = false;
    for (auto it = samples.end() - static_cast<std::ptrdiff_t>(shown); it != samples.end(); ++it) {
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(newest - it->when);
        const std::optional<double> x = ChartX(age, span, plot.width());
        if (!x) {
            inRun = false;
            continue;
        }
        if (!it->milliseconds) {
            // A lost request keeps only its place and breaks the line. Answers 3, 2 and 0 s old
            // with a loss at 1 s give a run of two points and a run of one.
            points.lost.push_back(plot.left() + *x);
            inRun = false;
            continue;
        }
        if (!inRun) points.runs.emplace_back();
        inRun = true;
        // A sample 15 s old in the minute view lies at 458 * 0.75 = 343.5 in the plot, so at 399.5
        // in the card.
        points.runs.back().append(
            QPointF(plot.left() + *x, plot.top() + ChartY(*it->milliseconds, top, plot.height())));
    }
    return points;
}

void PaintSamples(QPainter& p, const PlotPoints& points, const QRect& plot)
{
    QColor fill = kBlue;
    fill.setAlpha(28);
    for (const QPolygonF& run : points.runs) {
        // A polyline through one point draws nothing, so a lone answer between losses becomes a
        // dot.
        if (run.size() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(run.front(), 2, 2);
            continue;
        }
        QPolygonF area = run;
        // Two points on the plot's bottom close the area under the line.
        area << QPointF(run.back().x(), plot.bottom()) << QPointF(run.front().x(), plot.bottom());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(area);
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(run);
    }
    p.setPen(QPen(AlertColour(), 2, Qt::SolidLine, Qt::FlatCap));
    for (qreal x : points.lost)
        p.drawLine(QPointF(x, plot.bottom() - 9), QPointF(x, plot.bottom()));
}

}  // namespace

void PaintLineChart(QPainter& painter, const QRect& card, const QFont& font,
                    const net::RoundTripSeries& series, std::chrono::seconds span)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    PaintCard(painter, card);
    const std::size_t shown = SamplesWithin(series.Samples(), span);
    PaintFigures(painter, series.Figures(shown));
    const int top = ChartAxisTop(PeakOf(series.Samples(), shown));
    PaintAxis(painter, kChartPlot, top, span);
    // PointsOf must not get an empty series; without samples the card, figures and an axis up to
    // 50 remain.
    if (shown > 0)
        PaintSamples(painter, PointsOf(series, shown, kChartPlot, top, span), kChartPlot);
    painter.restore();
}

}  // namespace ombrix::windows
