// The server list's refresh on a worker thread: its progress and disabled buttons, a cancel
// after it, the tables it waits for, a window that goes before the worker ends, and the burst
// after it.

#include "server_list_dialog_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

// Ten lines, one address each, in group 1; the refresh turns their order round, and the
// address that does not resolve comes first.
TEST_F(ServerList, RefreshMeasuresSortsAndShowsItsProgress)
{
    catalog::ServerList servers;
    for (int i = 0; i < 10; ++i) {
        const std::string address = "10.2.0." + std::to_string(i + 1);
        servers.push_back({"line" + std::to_string(i), address, "1", "3", 10 + i});
        rtts[address] = 100 - i;
    }
    rtts["10.2.0.5"] = 0;
    UseServers(servers);
    CDailogIPList dialog(state_, 3, 1, "普通会员", options);
    const std::vector<int> buttons = {resources::kIdcButton1, resources::kIdcButtonSelectGame,
                                      resources::kIdcButtonFlush};

    const int result = Run(dialog, [&](CDailogIPList& d) {
        EXPECT_EQ(Rows(d).front(), (Row{"line0", "10 ms", "可连接"}));
        Click(d, resources::kIdcButtonFlush);
        EXPECT_TRUE(d.RefreshRunning());
        EXPECT_TRUE(d.Refreshed());
        EXPECT_TRUE(state_.Catalogue().Refreshing());
        for (int id : buttons) EXPECT_FALSE(Enabled(d, id)) << id;
        EXPECT_FALSE(List(d)->isEnabled());
        EXPECT_TRUE(StatusBox(d)->isVisible());
        EXPECT_EQ(StatusBox(d)->text(), QStringLiteral("正在进行刷新PING值计算请稍后......"));

        // Closing the window otherwise waits for the end of the refresh.
        EXPECT_FALSE(d.close());
        EXPECT_TRUE(d.isVisible());

        gate.Allow(1);
        EXPECT_TRUE(test::ProcessUntil([&] {
            return StatusBox(d)->text() == QStringLiteral("已测量 8/10 条线路，请稍后......");
        }));
        EXPECT_TRUE(d.RefreshRunning());
        for (int id : buttons) EXPECT_FALSE(Enabled(d, id)) << id;

        gate.Allow(1);
        EXPECT_TRUE(test::ProcessUntil([&] { return !d.RefreshRunning(); }));
        // The burst that follows holds the refresh button for a moment.
        EXPECT_TRUE(test::ProcessUntil([&] { return !d.BurstRunning(); }));
        for (int id : buttons) EXPECT_TRUE(Enabled(d, id)) << id;
        EXPECT_TRUE(List(d)->isEnabled());
        EXPECT_TRUE(StatusBox(d)->isHidden());
        EXPECT_EQ(StatusBox(d)->text(), QStringLiteral("PING值计算完成"));
        EXPECT_FALSE(state_.Catalogue().Refreshing());

        const std::vector<Row> rows = Rows(d);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0], (Row{"line4", "0 ms", "可连接"}));
        EXPECT_EQ(rows[1], (Row{"line9", "91 ms", "可连接"}));
        EXPECT_EQ(rows[9], (Row{"line0", "100 ms", "可连接"}));
        EXPECT_EQ(d.RowServers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

        // The row's index is one of the new order.
        Select(d, 1);
        Click(d, resources::kIdcButtonSelectGame);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(dialog.SelectedServer(), 1);
    EXPECT_EQ(state_.Catalogue().Servers()[1].name, "line9");
    EXPECT_TRUE(dialog.Refreshed());
}

TEST_F(ServerList, CancelAfterARefreshStillReportsIt)
{
    UseServers(FourLines());
    for (const auto& record : FourLines()) rtts[record.address] = 30;
    gate.Allow(1);
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Click(d, resources::kIdcButtonFlush);
        EXPECT_TRUE(test::ProcessUntil([&] { return !d.RefreshRunning(); }));
        Click(d, resources::kIdcButton1);
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(dialog.Refreshed());
    EXPECT_EQ(Rows(dialog).front(), (Row{"上海电信", "30 ms", "可连接"}));
}

// While the login's measurement or another refresh still writes the tables, nothing starts and
// the status box says so.
TEST_F(ServerList, RefreshWaitsForTheTablesToBeFree)
{
    struct Case
    {
        const char* name;
        int state;
        bool otherRefresh;
    };
    const Case cases[] = {
        {"catalogue still measured", catalog::kNetCheckRunning, false},
        {"catalogue not loaded yet", catalog::kNetCheckIdle, false},
        {"another refresh", catalog::kNetCheckComplete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseServers(FourLines(), c.state);
        if (c.otherRefresh) {
            ASSERT_TRUE(state_.Catalogue().TryBeginRefresh());
        }
        const auto dialog = Open(3, 2);
        Click(*dialog, resources::kIdcButtonFlush);
        EXPECT_FALSE(dialog->RefreshRunning());
        EXPECT_FALSE(dialog->Refreshed());
        EXPECT_TRUE(workers.empty());
        EXPECT_TRUE(Enabled(*dialog, resources::kIdcButtonFlush));
        EXPECT_FALSE(StatusBox(*dialog)->isHidden());
        EXPECT_EQ(StatusBox(*dialog)->text().toStdString(), "正在测速，请稍后再刷新");
        if (c.otherRefresh) state_.Catalogue().EndRefresh();
    }
}

// The window goes while its worker still measures: the worker ends on its own, gives the
// tables back and writes them in the new order; its messages reach nothing.
TEST_F(ServerList, WorkerOutlivesItsWindow)
{
    UseServers(FourLines());
    rtts = {{"10.0.0.1", 90}, {"10.0.0.2", 80}, {"10.0.0.3", 70}, {"10.0.0.4", 60}};
    auto dialog = Open(3, 2);
    Click(*dialog, resources::kIdcButtonFlush);
    ASSERT_TRUE(dialog->RefreshRunning());
    dialog.reset();

    gate.Allow(1);
    ASSERT_TRUE(test::ProcessUntil([this] { return finishedWorkers == 1; }));
    EXPECT_FALSE(state_.Catalogue().Refreshing());
    EXPECT_EQ(state_.Catalogue().Servers().front().name, "香港");
    EXPECT_EQ(state_.Catalogue().Servers().front().rtt, 60);
}

// After the refresh has measured and sorted the rows, one burst of the shown lines' addresses
// fills the two columns; the rows keep their order and the status box says what runs.
TEST_F(ServerList, BurstAfterTheRefreshFillsTheColumnsInTheRowsOrder)
{
    UseServers(FourLines());
    state_.lastLine.name = "香港";
    rtts = {{"10.0.0.1", 40}, {"10.0.0.2", 10}, {"10.0.0.3", 30}, {"10.0.0.4", 20}};
    bursts = {{"10.0.0.1", Burst(9, 2.2)}, {"10.0.0.4", Burst(10, 31.0)}};
    holdBursts = true;
    gate.Allow(1);
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Click(d, resources::kIdcButtonFlush);
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.RefreshRunning(); }));
        ASSERT_TRUE(d.BurstRunning());
        EXPECT_TRUE(StatusBox(d)->isVisible());
        EXPECT_EQ(StatusBox(d)->text(), QStringLiteral("正在测量丢包和抖动…"));
        EXPECT_FALSE(Enabled(d, resources::kIdcButtonFlush));
        EXPECT_TRUE(Enabled(d, resources::kIdcButtonSelectGame));
        EXPECT_TRUE(Enabled(d, resources::kIdcButton1));
        EXPECT_TRUE(List(d)->isEnabled());
        const std::vector<Row> measured = Rows(d);
        const std::vector<int> servers = d.RowServers();
        EXPECT_EQ(measured, (std::vector<Row>{{"上次连接线路：香港", "20 ms", "可连接"},
                                              {"北京移动", "30 ms", "可连接"},
                                              {"上海电信", "40 ms", "可连接"}}));

        burstGate.Allow(1);
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.BurstRunning(); }));
        EXPECT_EQ(Rows(d), measured);
        EXPECT_EQ(d.RowServers(), servers);
        EXPECT_EQ(Figures(d), (std::vector<FigureCells>{
                                  {"0%", "31 ms", true}, {"", "", false}, {"10%", "2 ms", false}}));
        EXPECT_TRUE(StatusBox(d)->isHidden());
        EXPECT_EQ(StatusBox(d)->text(), QStringLiteral("PING值计算完成"));
        EXPECT_TRUE(Enabled(d, resources::kIdcButtonFlush));
        int columns = 0;
        for (int column = 0; column < 5; ++column) columns += List(d)->columnWidth(column);
        EXPECT_LE(columns, List(d)->viewport()->width());
        Click(d, resources::kIdcButton1);
    });
    EXPECT_EQ(result, kIdCancel);
    const std::lock_guard lock(burstMutex);
    ASSERT_EQ(burstHosts.size(), 1u);
    // One burst per address: the last line's row and its record share theirs.
    EXPECT_EQ(burstHosts[0], (std::vector<std::string>{"10.0.0.4", "10.0.0.3", "10.0.0.1"}));
    EXPECT_EQ(state_.Figures().Find("香港")->received, 10);
    EXPECT_FALSE(state_.Figures().Find("北京移动"));
}

// The window may close while the burst runs: the worker ends on its own and leaves its figures
// in the client state; its message reaches nothing.
TEST_F(ServerList, WindowClosesWhileTheBurstRuns)
{
    UseServers(FourLines());
    rtts = {{"10.0.0.1", 90}, {"10.0.0.2", 80}, {"10.0.0.3", 70}, {"10.0.0.4", 60}};
    bursts = {{"10.0.0.1", Burst(7, 4.0)}};
    holdBursts = true;
    gate.Allow(1);
    auto dialog = Open(3, 2);
    dialog->show();
    Click(*dialog, resources::kIdcButtonFlush);
    ASSERT_TRUE(test::ProcessUntil([&] { return !dialog->RefreshRunning(); }));
    ASSERT_TRUE(dialog->BurstRunning());
    // Unlike the refresh, the burst does not hold the window.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();

    burstGate.Allow(1);
    ASSERT_TRUE(test::ProcessUntil([this] { return finishedWorkers == 2; }));
    const std::optional<net::BurstFigures> shanghai = state_.Figures().Find("上海电信");
    ASSERT_TRUE(shanghai);
    EXPECT_EQ(shanghai->received, 7);
}

}  // namespace
}  // namespace ombrix::windows
