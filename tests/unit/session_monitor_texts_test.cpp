/*
 * Checks how the figures of a round-trip series become the tray text and the chart's current, mean
 * and loss texts. One test feeds hand-made figures to the four text functions; the other lets a
 * real series work them out from its samples first. The tray shows the newest round trip and falls
 * back to the mean when that sample was lost, where the chart's current text shows a dash.
 */
#include "core/session/monitor_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::session {
namespace {

// The loss is not passed in: the texts derive it from samples and answered.
net::SeriesFigures Figures(int samples, int answered, std::optional<double> current,
                           std::optional<double> mean)
{
    net::SeriesFigures figures;
    figures.samples = samples;
    figures.answered = answered;
    figures.current = current;
    figures.mean = mean;
    return figures;
}

struct TextCase
{
    const char* what;
    net::SeriesFigures figures;
    std::string tray;
    std::string current;
    std::string mean;
    std::string loss;
};

TEST(MonitorTexts, TrayTooltipAndChartFigures)
{
    // Halves round up: 31.5 reads 32 ms, and 1 lost of 8 is 12.5%, read as 13%. One lost of 300
    // rounds down to 0%. Without samples the tray leaves the figures out, while three unanswered
    // ones give 100%.
    const std::vector<TextCase> cases = {
        {"no sample yet", Figures(0, 0, std::nullopt, std::nullopt), "已连接服务器", "当前 —",
         "平均 —", "丢包 —"},
        {"all answered", Figures(10, 10, 32.4, 30.2), "已连接服务器 · 32 ms · 丢包 0%",
         "当前 32 ms", "平均 30 ms", "丢包 0%"},
        {"rounded half up", Figures(8, 7, 31.5, 29.5), "已连接服务器 · 32 ms · 丢包 13%",
         "当前 32 ms", "平均 30 ms", "丢包 13%"},
        {"newest lost: the mean", Figures(10, 9, std::nullopt, 30.6),
         "已连接服务器 · 31 ms · 丢包 10%", "当前 —", "平均 31 ms", "丢包 10%"},
        {"nothing answered", Figures(3, 0, std::nullopt, std::nullopt),
         "已连接服务器 · — ms · 丢包 100%", "当前 —", "平均 —", "丢包 100%"},
        {"one in three hundred lost", Figures(300, 299, 180.0, 175.2),
         "已连接服务器 · 180 ms · 丢包 0%", "当前 180 ms", "平均 175 ms", "丢包 0%"},
        {"slow line", Figures(60, 45, 1234.0, 1000.0), "已连接服务器 · 1234 ms · 丢包 25%",
         "当前 1234 ms", "平均 1000 ms", "丢包 25%"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayFiguresText(c.figures), c.tray);
        EXPECT_EQ(CurrentRoundTripText(c.figures), c.current);
        EXPECT_EQ(MeanRoundTripText(c.figures), c.mean);
        EXPECT_EQ(MonitorLossText(c.figures), c.loss);
    }
}

// The texts of a real series: its figures as the monitor hands them over.
TEST(MonitorTexts, FromASeries)
{
    net::RoundTripSeries series(300);
    const auto start = std::chrono::system_clock::time_point{};
    const std::optional<double> pattern[] = {20.0, std::nullopt, 40.0, std::nullopt};
    // The last sample is lost, so the tray takes the mean of the two answered, (20 + 40) / 2 = 30,
    // with 2 of 4 lost.
    for (int i = 0; i < 4; ++i) series.Add({start + std::chrono::seconds(i), pattern[i]});
    EXPECT_EQ(TrayFiguresText(series.Figures()), "已连接服务器 · 30 ms · 丢包 50%");
    // An answered newest sample replaces the mean: 25, not 85 / 3, and 2 of 5 lost is 40%.
    series.Add({start + std::chrono::seconds(4), 25.0});
    EXPECT_EQ(TrayFiguresText(series.Figures()), "已连接服务器 · 25 ms · 丢包 40%");
}

}  // namespace
}  // namespace ombrix::session
