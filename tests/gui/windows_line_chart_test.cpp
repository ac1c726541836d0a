// The connected line's chart and what follows the connection with it: the chart's arithmetic
// (axis, places, the samples of a stretch), the chart drawn from a monitor fed by a scripted
// line (the two stretches, the figures, the line and the red marks of lost requests), and the
// watch that starts the monitor, shows the chart and writes the tray's tooltip.

#include "gui/windows/line_chart.h"
#include "gui/windows/line_chart_paint.h"
#include "gui/windows/line_chart_scale.h"
#include "gui/windows/line_watch.h"

#include "core/common/messages.h"
#include "core/session/monitor_texts.h"
#include "event_loop_wait.h"
#include "support/scripted_line.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace ombrix::windows {
namespace {

using namespace std::chrono_literals;

TEST(LineChartScale, AxisTopIsTheNextPlainFigure)
{
    const std::vector<std::pair<double, int>> cases = {
        {0, 50},      {12.5, 50},    {50, 50},       {50.1, 100}, {99, 100},
        {180, 200},   {249, 500},    {500, 500},     {600, 1000}, {1999, 2000},
        {4999, 5000}, {5001, 10000}, {12000, 15000},
    };
    for (const auto& [peak, top] : cases) EXPECT_EQ(ChartAxisTop(peak), top) << peak;
}

TEST(LineChartScale, PlacesInThePlot)
{
    struct XCase
    {
        std::chrono::milliseconds age;
        std::chrono::milliseconds span;
        std::optional<double> x;
    };
    const std::vector<XCase> xs = {
        {0ms, 60s, 458.0},           {30s, 60s, 229.0},         {60s, 60s, 0.0},
        {61s, 60s, std::nullopt},    {-1ms, 60s, std::nullopt}, {150s, 300s, 229.0},
        {299s, 300s, 458.0 / 300.0}, {1s, 0s, std::nullopt},
    };
    for (const XCase& c : xs) {
        const std::optional<double> x = ChartX(c.age, c.span, 458.0);
        ASSERT_EQ(x.has_value(), c.x.has_value()) << c.age.count();
        if (x) EXPECT_NEAR(*x, *c.x, 1e-9) << c.age.count();
    }
    struct YCase
    {
        double milliseconds;
        int top;
        double y;
    };
    const std::vector<YCase> ys = {
        {0, 50, 88},  {25, 50, 44},   {50, 50, 0}, {80, 50, 0},
        {-3, 50, 88}, {150, 200, 22}, {1, 0, 88},
    };
    for (const YCase& c : ys)
        EXPECT_DOUBLE_EQ(ChartY(c.milliseconds, c.top, 88), c.y) << c.milliseconds;
}

TEST(LineChartScale, SamplesOfAStretchAndTheirPeak)
{
    const auto start = std::chrono::system_clock::time_point{} + 1000h;
    std::deque<net::RoundTripSample> samples;
    EXPECT_EQ(SamplesWithin(samples, kChartMinute), 0u);
    EXPECT_EQ(PeakOf(samples, 10), 0.0);
    for (int i = 0; i < 100; ++i) {
        const std::optional<double> ms = i % 7 == 0 ? std::nullopt : std::optional<double>(i);
        samples.push_back({start + std::chrono::seconds(i), ms});
    }
    EXPECT_EQ(SamplesWithin(samples, kChartMinute), 60u);
    EXPECT_EQ(SamplesWithin(samples, kChartFiveMinutes), 100u);
    EXPECT_EQ(PeakOf(samples, 60), 99.0);
    EXPECT_EQ(PeakOf(samples, 1000), 99.0);
    // The newest lost: the peak is that of the answered ones.
    samples.push_back({start + 100s, std::nullopt});
    samples.push_back({start + 130s, std::nullopt});  // a gap of half a minute
    EXPECT_EQ(SamplesWithin(samples, kChartMinute), 31u);
    EXPECT_EQ(PeakOf(samples, 2), 0.0);
}

// A monitor holding five minutes of a pattern's first 300 requests, stopped; by default the
// ten-request pattern (28 … 40 ms, 10 % lost).
class LineChart : public ::testing::Test
{
protected:
    void Fill(std::vector<std::optional<double>> pattern = test::TenRequestPattern())
    {
        auto line =
            std::make_shared<test::ScriptedLine>(std::move(pattern), session::kMonitorSamples);
        test::ScriptMonitor(monitor, line, 0ms);
        monitor.Start("10.8.0.1");
        ASSERT_TRUE(test::ProcessUntil(
            [this] { return monitor.Series().Samples().size() == session::kMonitorSamples; }));
        test::StopHeld(monitor, *line);
        ASSERT_EQ(monitor.Series().Samples().size(), session::kMonitorSamples);
    }
    // Pixels of the chart as drawn now close to `colour`, inside `area` of the card.
    static int PixelsLike(CLineChart& chart, const QColor& colour, const QRect& area)
    {
        const QImage image = chart.grab().toImage();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    40)
                    ++count;
            }
        }
        return count;
    }

    session::LineMonitor monitor;
};

TEST_F(LineChart, TheButtonsSwitchBetweenAMinuteAndFiveMinutes)
{
    Fill();
    CLineChart chart(monitor, nullptr);
    EXPECT_EQ(chart.geometry(), kLineChartRect);
    EXPECT_EQ(chart.Span(), kChartMinute);
    EXPECT_EQ(chart.ShownSamples(), 60u);
    EXPECT_EQ(chart.SpanButton(kChartMinute)->text().toStdString(), common::kChartMinuteText);
    EXPECT_EQ(chart.SpanButton(kChartFiveMinutes)->text().toStdString(),
              common::kChartFiveMinutesText);
    EXPECT_TRUE(chart.SpanButton(kChartMinute)->isChecked());

    chart.SpanButton(kChartFiveMinutes)->click();
    EXPECT_EQ(chart.Span(), kChartFiveMinutes);
    EXPECT_EQ(chart.ShownSamples(), 300u);
    EXPECT_TRUE(chart.SpanButton(kChartFiveMinutes)->isChecked());
    EXPECT_FALSE(chart.SpanButton(kChartMinute)->isChecked());

    chart.SpanButton(kChartMinute)->click();
    EXPECT_EQ(chart.Span(), kChartMinute);
    EXPECT_EQ(chart.ShownSamples(), 60u);
    EXPECT_FALSE(chart.SpanButton(kChartFiveMinutes)->isChecked());
}

// The figures are those of the stretch shown; the axis fits its peak.
TEST_F(LineChart, FiguresAndAxisOfTheShownStretch)
{
    CLineChart chart(monitor, nullptr);
    EXPECT_EQ(chart.FigureTexts(), (QStringList{"当前 —", "平均 —", "丢包 —"}));
    EXPECT_EQ(chart.AxisTop(), 50);

    Fill();
    const QStringList figures = chart.FigureTexts();
    ASSERT_EQ(figures.size(), 3);
    EXPECT_TRUE(figures[0].startsWith("当前 ")) << figures[0].toStdString();
    EXPECT_EQ(figures[1], "平均 32 ms");
    EXPECT_EQ(figures[2], "丢包 10%");
    EXPECT_EQ(chart.AxisTop(), 50);

    // A slow stretch among fast ones: the minute shows only the newest, fast, requests.
    std::vector<std::optional<double>> pattern(300, 20.0);
    pattern[10] = 180.0;
    pattern[299] = std::nullopt;
    Fill(pattern);
    EXPECT_EQ(chart.AxisTop(), 50);
    EXPECT_EQ(chart.FigureTexts(), (QStringList{"当前 —", "平均 20 ms", "丢包 2%"}));
    chart.SetSpan(kChartFiveMinutes);
    EXPECT_EQ(chart.AxisTop(), 200);
    EXPECT_EQ(chart.FigureTexts()[2], "丢包 0%");
}

// The round trips are drawn as a blue line in the plot, the lost requests as red marks at its
// foot; without samples the plot stays empty.
TEST_F(LineChart, DrawsTheLineAndTheLostRequests)
{
    const QColor blue(0x2f, 0x6b, 0xff);
    const QColor red(255, 0, 0);
    const QRect plot = kChartPlot.adjusted(1, 0, 0, -1);
    const QRect foot(plot.left(), plot.bottom() - 6, plot.width(), 6);
    CLineChart chart(monitor, nullptr);
    EXPECT_EQ(PixelsLike(chart, blue, plot), 0);
    EXPECT_EQ(PixelsLike(chart, red, foot), 0);

    Fill();
    for (std::chrono::seconds span : {kChartMinute, kChartFiveMinutes}) {
        chart.SetSpan(span);
        EXPECT_GT(PixelsLike(chart, blue, plot), 100) << span.count();
        EXPECT_GT(PixelsLike(chart, red, foot), 6) << span.count();
    }

    Fill(std::vector<std::optional<double>>(10, 30.0));
    EXPECT_EQ(PixelsLike(chart, red, foot), 0);
}

// The watch: the monitor watches the gateway (the server without one), the chart shows while
// it runs (and reads the monitor while its window is on screen), the tooltip carries the
// figures every few seconds and is plain again after it.
class LineChartWatch : public ::testing::Test
{
protected:
    QWidget window;
    CSystemTray tray;
    session::LineMonitor monitor;
};

TEST_F(LineChartWatch, GatewayOrServer)
{
    struct Case
    {
        std::string gateway;
        std::string server;
        std::string target;
    };
    for (const Case& c : std::vector<Case>{{"10.8.0.1", "203.0.113.5", "10.8.0.1"},
                                           {"", "203.0.113.5", "203.0.113.5"}}) {
        auto line = std::make_shared<test::ScriptedLine>(test::TenRequestPattern());
        test::ScriptMonitor(monitor, line, 1ms);
        LineWatch watch(window, monitor, tray, [&] { return c.gateway; });
        watch.Start(c.server);
        EXPECT_TRUE(monitor.Running());
        ASSERT_TRUE(test::ProcessUntil([&] { return !line->Addresses().empty(); }));
        watch.Stop();
        EXPECT_FALSE(monitor.Running());
        for (const std::string& address : line->Addresses()) EXPECT_EQ(address, c.target);
    }
}

TEST_F(LineChartWatch, ChartAndTooltipFollowTheConnection)
{
    auto line = std::make_shared<test::ScriptedLine>(test::TenRequestPattern());
    test::ScriptMonitor(monitor, line, 1ms);
    window.resize(800, 600);
    window.show();
    LineWatch watch(window, monitor, tray, [] { return std::string("10.8.0.1"); });
    EXPECT_FALSE(watch.Chart());  // made at the first connection
    // Before the first sample: the plain tooltip.
    watch.RefreshToolTip();
    EXPECT_EQ(tray.ToolTip(), common::kTrayToolTip);

    watch.Start("203.0.113.5");
    ASSERT_TRUE(watch.Chart());
    EXPECT_EQ(watch.Chart()->parentWidget(), &window);
    EXPECT_TRUE(watch.Chart()->isVisible());
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return monitor.Series().Samples().size() == session::kMonitorSamples; }));
    // Every fifth sample the monitor's thread hands over the figures when they changed: the
    // newest round trip, which follows the line's pattern, and the running loss of the whole
    // series, which stays as it is once the series is full.
    const auto carriesFullSeries = [&] {
        const std::string tip = tray.ToolTip();
        return tip.rfind("已连接服务器 · ", 0) == 0 &&
               tip.find(" ms · 丢包 10%") != std::string::npos;
    };
    ASSERT_TRUE(test::ProcessUntil(carriesFullSeries)) << tray.ToolTip();
    const std::string tip = tray.ToolTip();
    bool roundTripOfThePattern = false;
    for (const std::optional<double>& rtt : test::TenRequestPattern())
        if (rtt &&
            tip.find(" · " + std::to_string(static_cast<int>(*rtt)) + " ms") != std::string::npos)
            roundTripOfThePattern = true;
    EXPECT_TRUE(roundTripOfThePattern) << tip;

    // A window off screen (minimised) has its chart read nothing until it is back.
    EXPECT_TRUE(watch.Chart()->Refreshing());
    watch.SetOnScreen(false);
    EXPECT_FALSE(watch.Chart()->Refreshing());
    watch.SetOnScreen(true);
    EXPECT_TRUE(watch.Chart()->Refreshing());

    watch.Stop();
    EXPECT_TRUE(watch.Chart()->isHidden());
    EXPECT_EQ(tray.ToolTip(), common::kTrayToolTip);
    // The samples stay with the monitor.
    EXPECT_EQ(monitor.Series().Samples().size(), session::kMonitorSamples);
}

}  // namespace
}  // namespace ombrix::windows
