// The lines' burst figures: stored and found by name, a line without figures losing its old
// ones, the texts of the server list and the line box, and a worker storing while a window reads.

#include "core/session/line_figures.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrix::session {
namespace {

// Builds the figures by hand instead of running a burst, so a test can pair counts, mean and
// jitter freely, even 0 sent.
net::BurstFigures Figures(int sent, int received, std::optional<double> mean,
                          std::optional<double> jitter)
{
    net::BurstFigures figures;
    figures.sent = sent;
    figures.received = received;
    figures.mean = mean;
    figures.jitter = jitter;
    return figures;
}

TEST(LineFigures, StoreReplacesByNameAndForgetsLinesWithoutAnAddress)
{
    LineFigures figures;
    // Names and figures are matched by position: the first name takes the first entry.
    figures.Store({"甲", "乙"}, {Figures(10, 10, 5.0, 1.0), Figures(10, 5, 9.0, 2.0)});
    // 乙 is named with no figures and so loses its entry, while 甲, not named at all, keeps its 10
    // received: a store changes the named lines and leaves the rest alone.
    figures.Store({"乙", "丙"}, {std::nullopt, Figures(10, 8, 7.0, std::nullopt)});
    ASSERT_TRUE(figures.Find("甲"));
    EXPECT_EQ(figures.Find("甲")->received, 10);
    EXPECT_FALSE(figures.Find("乙"));
    ASSERT_TRUE(figures.Find("丙"));
    EXPECT_EQ(figures.Find("丙")->received, 8);
    EXPECT_FALSE(figures.Find("丁"));
}

TEST(LineFigures, Texts)
{
    struct Case
    {
        net::BurstFigures figures;
        int rtt;
        const char* loss;
        const char* jitter;
        bool poor;
        const char* line;
    };
    // Halves round up, so a jitter of 12.5 reads 13 ms. A line is poor from its loss or its jitter
    // alone: 8 of 10 received or a jitter of 29.5 is enough, 9 of 10 with 12.5 is not. Nothing
    // sent counts as 100% loss. The separate rtt shows only when there is no mean, and there 250
    // reads 防PING.
    const Case cases[] = {
        {Figures(10, 10, 31.6, 3.4), 20, "0%", "3 ms", false, "32 ms"},
        {Figures(10, 9, 31.4, 12.5), 20, "10%", "13 ms", false, "31 ms · 丢包 10%"},
        {Figures(10, 8, 31.0, 0.2), 20, "20%", "0 ms", true, "31 ms · 丢包 20%"},
        {Figures(10, 10, 5.0, 29.5), 20, "0%", "30 ms", true, "5 ms"},
        {Figures(10, 1, 5.0, std::nullopt), 20, "90%", "-", true, "5 ms · 丢包 90%"},
        {Figures(10, 0, std::nullopt, std::nullopt), 250, "100%", "-", true, "防PING · 丢包 100%"},
        {Figures(0, 0, std::nullopt, std::nullopt), 1000, "100%", "-", true, "1000 ms · 丢包 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LossText(c.figures), c.loss);
        EXPECT_EQ(JitterText(c.figures), c.jitter);
        EXPECT_EQ(IsPoorLine(c.figures), c.poor);
        EXPECT_EQ(LineFiguresText(c.rtt, c.figures), c.line);
    }
    EXPECT_EQ(LineFiguresText(18, std::nullopt), "18 ms");
    EXPECT_EQ(LineFiguresText(250, std::nullopt), "防PING");
}

TEST(LineFigures, WorkerStoresWhileTheWindowReads)
{
    LineFigures figures;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            figures.Store({"甲", "乙"}, {Figures(10, i % 11, 5.0, 1.0), std::nullopt});
    });
    // The first reads may come before the first store, so finding nothing is accepted; only sent,
    // the same in each store, can be checked here.
    for (int i = 0; i < 200; ++i)
        if (const auto found = figures.Find("甲")) EXPECT_EQ(found->sent, 10);
    // Joined before the last check, so the entry left is the one of i = 199, with 199 % 11 = 1
    // received.
    worker.join();
    ASSERT_TRUE(figures.Find("甲"));
    EXPECT_EQ(figures.Find("甲")->received, 199 % 11);
}

}  // namespace
}  // namespace ombrix::session
