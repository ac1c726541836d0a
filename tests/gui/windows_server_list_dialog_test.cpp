// The server list: the rows (last line, listing group, column texts), the choice with its two
// boxes, the refresh on a worker thread with its progress, its disabled buttons and a window
// that may go before the worker ends, and the burst after it with its loss and jitter columns.
// Probes and bursts are injected; message boxes are recorded.

#include "gui/windows/server_list_dialog.h"

#include "core/catalog/server_table.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "gui/framework/list_view_style.h"
#include "gui/framework/message_box.h"
#include "gui_test_support.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QBrush>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using resources::kIdCancel;
using resources::kIdOk;
using Row = std::array<std::string, 3>;
// A row's loss and jitter texts and whether it is drawn in the alert colour.
struct FigureCells
{
    std::string loss;
    std::string jitter;
    bool alert;
    bool operator==(const FigureCells&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FigureCells& cells)
{
    return out << cells.loss << " / " << cells.jitter << (cells.alert ? " (alert)" : "");
}

net::BurstFigures Burst(int received, std::optional<double> jitter, int sent = 10)
{
    net::BurstFigures figures;
    figures.sent = sent;
    figures.received = received;
    if (received > 0) figures.minimum = figures.mean = figures.maximum = 20.0;
    figures.jitter = jitter;
    return figures;
}

constexpr int kResultLeftOpen = 99;  // the test ended a window that its steps left open
const std::string kData = std::string(OMBRIX_SOURCE_DIR) + "/data/";

// Lets the probe's batches through one at a time, as the test says.
class BatchGate
{
public:
    void Allow(int batches)
    {
        std::lock_guard lock(mutex_);
        allowed_ += batches;
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return allowed_ > taken_; });
        ++taken_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int taken_ = 0;
};

class ServerList : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        common::SetAppFolder(kData);
        framework::SetMessageBoxAnswerer([this](const ShownBox& box) {
            boxes.push_back(box);
            return common::MessageAnswer::Ok;
        });
        options.probe = [this](const std::vector<std::string>& hosts) {
            gate.Pass();
            std::vector<int> out;
            for (const std::string& host : hosts) out.push_back(rtts.at(host));
            return out;
        };
        options.burst = [this](const std::vector<std::string>& hosts) {
            if (holdBursts) burstGate.Pass();
            std::vector<std::optional<net::BurstFigures>> out;
            for (const std::string& host : hosts)
                out.push_back(bursts.count(host) ? std::optional(bursts.at(host)) : std::nullopt);
            const std::lock_guard lock(burstMutex);
            burstHosts.push_back(hosts);
            return out;
        };
        options.startWorker = [this](std::function<void()> body) {
            workers.emplace_back([this, body = std::move(body)] {
                body();
                ++finishedWorkers;
            });
        };
    }
    void TearDown() override
    {
        gate.Allow(1000);
        burstGate.Allow(1000);
        // The worker's last message waits for this thread: keep it turning while they end.
        test::ProcessUntil([this] { return finishedWorkers == workers.size(); });
        for (std::thread& worker : workers) worker.join();
        framework::SetMessageBoxAnswerer(nullptr);
    }

    void UseServers(catalog::ServerList servers, int state = catalog::kNetCheckComplete)
    {
        catalog::AddressList addresses;
        for (const auto& record : servers) catalog::MergeAddress(addresses, record.address, 0);
        state_.Catalogue().SetTables(std::move(servers), std::move(addresses));
        state_.Catalogue().SetState(state);
    }

    std::unique_ptr<CDailogIPList> Open(int serviceType, int listingGroup)
    {
        auto dialog =
            std::make_unique<CDailogIPList>(state_, serviceType, listingGroup, "普通会员", options);
        dialog->Create();
        return dialog;
    }

    // The window run modally with `steps` (test::RunModal); left open, it ends with
    // kResultLeftOpen.
    static int Run(CDailogIPList& dialog, const std::function<void(CDailogIPList&)>& steps)
    {
        return test::RunModal(dialog, steps, kResultLeftOpen);
    }

    static QTreeWidget* List(const CDailogIPList& d)
    {
        return d.GetDlgItemAs<QTreeWidget>(resources::kIdcListServers);
    }
    static std::vector<Row> Rows(const CDailogIPList& d)
    {
        std::vector<Row> rows;
        QTreeWidget* list = List(d);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                            item->text(2).toStdString()});
        }
        return rows;
    }
    static void Select(CDailogIPList& d, int row)
    {
        List(d)->setCurrentItem(List(d)->topLevelItem(row));
    }
    static void Click(CDailogIPList& d, int id) { d.GetDlgItemAs<QAbstractButton>(id)->click(); }
    static bool Enabled(const CDailogIPList& d, int id) { return d.GetDlgItem(id)->isEnabled(); }
    static std::vector<FigureCells> Figures(const CDailogIPList& d)
    {
        std::vector<FigureCells> cells;
        QTreeWidget* list = List(d);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            bool alert = true;
            for (int column = 0; column < 5; ++column)
                alert = alert && item->foreground(column).color() == QColor(255, 0, 0) &&
                        item->foreground(column).style() != Qt::NoBrush;
            cells.push_back({item->text(3).toStdString(), item->text(4).toStdString(), alert});
        }
        return cells;
    }
    static QLineEdit* StatusBox(const CDailogIPList& d)
    {
        return d.GetDlgItemAs<QLineEdit>(resources::kIdcEditRefreshStatus);
    }

    session::ClientState state_;
    ServerListOptions options;
    BatchGate gate;
    std::map<std::string, int> rtts;
    BatchGate burstGate;
    bool holdBursts = false;  // the bursts wait for burstGate
    std::map<std::string, net::BurstFigures> bursts;
    std::mutex burstMutex;
    std::vector<std::vector<std::string>> burstHosts;
    std::vector<std::thread> workers;
    std::atomic<std::size_t> finishedWorkers{0};
    std::vector<ShownBox> boxes;
};

catalog::ServerList FourLines()
{
    return {{"上海电信", "10.0.0.1", "1,2,3", "3", 18},
            {"广州联通", "10.0.0.2", "23", "3", 27},
            {"北京移动", "10.0.0.3", "2", "19", 250},
            {"香港", "10.0.0.4", "1", "3", 1000}};
}

TEST_F(ServerList, RowsOfTheLastLineAndTheListingGroup)
{
    UseServers(FourLines());
    const Row shanghai = {"上海电信", "18 ms", "可连接"};
    const Row beijing = {"北京移动", "防PING", "可连接"};
    const Row guangzhou = {"广州联通", "27 ms", "可连接"};
    const Row hongkong = {"香港", "1000 ms", "无法连接"};
    struct Case
    {
        const char* lastLine;
        int group;
        std::vector<Row> rows;
        std::vector<int> servers;
    };
    const Case cases[] = {
        {"", 2, {shanghai, beijing}, {0, 2}},
        {"上海电信",
         2,
         {{"上次连接线路：上海电信", "18 ms", "可连接"}, shanghai, beijing},
         {0, 0, 2}},
        // A last line that is no longer in the table adds no row.
        {"上海", 2, {shanghai, beijing}, {0, 2}},
        // Shown although its group is not listed, always as reachable.
        {"香港", 2, {{"上次连接线路：香港", "1000 ms", "可连接"}, shanghai, beijing}, {3, 0, 2}},
        // "1,2,3" holds 2 and 3 but "23" holds neither.
        {"", 23, {guangzhou}, {1}},
        {"", 3, {shanghai}, {0}},
        {"", 1, {shanghai, hongkong}, {0, 3}},
        {"", 4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lastLine) + " / " + std::to_string(c.group));
        state_.lastLine.name = c.lastLine;
        const auto dialog = Open(3, c.group);
        EXPECT_EQ(Rows(*dialog), c.rows);
        EXPECT_EQ(dialog->RowServers(), c.servers);
        EXPECT_EQ(dialog->SelectedServer(), 0);
        EXPECT_FALSE(dialog->Refreshed());
    }
}

TEST_F(ServerList, ColumnsAndRoundTripTexts)
{
    const int values[] = {250, 1000, 0, 501, 1, 249};
    catalog::ServerList servers;
    for (int rtt : values)
        servers.push_back({"line" + std::to_string(rtt), "10.0.0." + std::to_string(rtt % 200 + 1),
                           "1", "3", rtt});
    UseServers(servers);
    const auto dialog = Open(3, 1);
    EXPECT_EQ(Rows(*dialog), (std::vector<Row>{{"line250", "防PING", "可连接"},
                                               {"line1000", "1000 ms", "无法连接"},
                                               {"line0", "0 ms", "可连接"},
                                               {"line501", "501 ms", "可连接"},
                                               {"line1", "1 ms", "可连接"},
                                               {"line249", "249 ms", "可连接"}}));

    QTreeWidget* list = List(*dialog);
    QTreeWidgetItem* header = list->headerItem();
    ASSERT_EQ(list->columnCount(), 5);
    EXPECT_EQ(header->text(0), QStringLiteral("服务器名"));
    EXPECT_EQ(header->text(1), QStringLiteral("连接时间"));
    EXPECT_EQ(header->text(2), QStringLiteral("服务状态"));
    EXPECT_EQ(header->text(3), QStringLiteral("丢包"));
    EXPECT_EQ(header->text(4), QStringLiteral("抖动"));
    // The loss and jitter columns take 0.09 and 0.11; the first three keep their proportions
    // (0.63 : 0.15 : 0.18) in the rest of the 0.96 they shared.
    const int width = list->width() - 2 * list->frameWidth();
    const double scale = (0.96 - 0.20) / 0.96;
    EXPECT_EQ(list->columnWidth(0), static_cast<int>(width * 0.63 * scale));
    EXPECT_EQ(list->columnWidth(1), static_cast<int>(width * 0.15 * scale));
    EXPECT_EQ(list->columnWidth(2), static_cast<int>(width * 0.18 * scale));
    EXPECT_EQ(list->columnWidth(3), static_cast<int>(width * 0.09));
    EXPECT_EQ(list->columnWidth(4), static_cast<int>(width * 0.11));
    int columns = 0;
    for (int column = 0; column < 5; ++column) columns += list->columnWidth(column);
    EXPECT_LE(columns, width);
    // Without figures the two columns stay empty.
    for (const FigureCells& cells : Figures(*dialog))
        EXPECT_EQ(cells, (FigureCells{"", "", false}));
    EXPECT_EQ(framework::GetListViewExtendedStyle(list),
              framework::kLvsExFullRowSelect | framework::kLvsExGridLines);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // The status box stays out of sight until a refresh runs.
    EXPECT_TRUE(StatusBox(*dialog)->isHidden());
}

TEST_F(ServerList, NamesKeepNinetyNineCharacters)
{
    const std::string name(120, 'n');
    state_.lastLine.name = name;
    UseServers({{name, "10.0.0.1", "1", "3", 20}});
    const auto dialog = Open(3, 1);
    const std::vector<Row> rows = Rows(*dialog);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(QString::fromStdString(rows[0][0]).size(), 99);
    EXPECT_EQ(rows[0][0], "上次连接线路：" + std::string(92, 'n'));
    EXPECT_EQ(rows[1][0], std::string(99, 'n'));
}

TEST_F(ServerList, ChooseWithoutASelectionWarnsAndStaysOpen)
{
    UseServers(FourLines());
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    bool openAfterBox = false;
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Click(d, resources::kIdcButtonSelectGame);
        openAfterBox = d.isVisible();
    });
    EXPECT_TRUE(openAfterBox);
    EXPECT_EQ(result, kResultLeftOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请选择加速服务器!");
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].icon, common::MessageIcon::Warning);
    EXPECT_EQ(dialog.SelectedServer(), 0);
}

TEST_F(ServerList, ChoiceAppliesTheServiceTier)
{
    // Rows: 香港 (last line, tiers 3), 上海电信 (3), 北京移动 (19).
    UseServers(FourLines());
    state_.lastLine.name = "香港";
    const std::string refusal =
        "您的账号服务类型:普通会员不能登录VIP线路，请选择其他线路，或者到官方网站购买服务！";
    struct Case
    {
        int serviceType;
        int row;
        int result;
        int selected;
        bool refused;
    };
    const Case cases[] = {
        {3, 0, kIdOk, 3, false},
        {3, 1, kIdOk, 0, false},
        {3, 2, kResultLeftOpen, 2, true},
        {19, 2, kIdOk, 2, false},
        // The last line's row is checked like any other.
        {19, 0, kResultLeftOpen, 3, true},
        // "3" is not "03".
        {103, 1, kResultLeftOpen, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.serviceType) + " / row " + std::to_string(c.row));
        boxes.clear();
        CDailogIPList dialog(state_, c.serviceType, 2, "普通会员", options);
        const int result = Run(dialog, [&](CDailogIPList& d) {
            Select(d, c.row);
            Click(d, resources::kIdcButtonSelectGame);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.SelectedServer(), c.selected);
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, refusal);
            EXPECT_EQ(boxes[0].caption, "珀汐");
            EXPECT_EQ(boxes[0].icon, common::MessageIcon::None);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }

    // After a refusal another line can still be chosen.
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Select(d, 2);
        Click(d, resources::kIdcButtonSelectGame);
        Select(d, 1);
        Click(d, resources::kIdcButtonSelectGame);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(dialog.SelectedServer(), 0);
}

// The service's name in the refusal is text: a link in it is neither drawn nor followed.
TEST_F(ServerList, RefusalShowsTheServiceNameLiterally)
{
    // Rows: 香港 (last line, tiers 3), 上海电信 (3), 北京移动 (19).
    UseServers(FourLines());
    state_.lastLine.name = "香港";
    const test::FakeBrowser browser;
    const std::string name = "<a href=\"x-scheme://run\">普通会员</a><b>!</b>";
    framework::SetMessageBoxAnswerer(nullptr);
    const test::MessageBoxWatch watch;
    CDailogIPList dialog(state_, 3, 2, name, options);
    Run(dialog, [&](CDailogIPList& d) {
        Select(d, 2);
        Click(d, resources::kIdcButtonSelectGame);
    });
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].format, Qt::PlainText);
    EXPECT_EQ(
        watch.Boxes()[0].text.toStdString(),
        "您的账号服务类型:" + name + "不能登录VIP线路，请选择其他线路，或者到官方网站购买服务！");
    EXPECT_FALSE(watch.Boxes()[0].opensLinks);
    EXPECT_TRUE(browser.Opened().empty());
}

TEST_F(ServerList, CloseButtonCancels)
{
    UseServers(FourLines());
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    EXPECT_EQ(Run(dialog, [](CDailogIPList& d) { Click(d, resources::kIdcButton1); }), kIdCancel);
    // Return and Escape do not end the window.
    CDailogIPList keys(state_, 3, 2, "普通会员", options);
    EXPECT_EQ(Run(keys,
                  [](CDailogIPList& d) {
                      QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;
                      test::Key(focus, Qt::Key_Escape);
                      test::Key(focus, Qt::Key_Return);
                  }),
              kResultLeftOpen);
}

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

// The two columns show the figures the client state holds for a row's line, the last line's
// row included; a line losing 20 % or jittering 30 ms is drawn in the alert colour.
TEST_F(ServerList, LossAndJitterColumnsShowTheLinesFigures)
{
    struct Case
    {
        const char* name;
        std::optional<net::BurstFigures> figures;
        FigureCells cells;
    };
    const Case cases[] = {
        {"every reply", Burst(10, 3.4), {"0%", "3 ms", false}},
        {"jitter rounds up to the limit", Burst(10, 29.5), {"0%", "30 ms", true}},
        {"jitter below the limit", Burst(10, 29.4), {"0%", "29 ms", false}},
        {"one reply lost", Burst(9, 12.6), {"10%", "13 ms", false}},
        {"two replies lost", Burst(8, 1.0), {"20%", "1 ms", true}},
        {"one reply: no jitter", Burst(1, std::nullopt), {"90%", "-", true}},
        {"nothing sent", Burst(0, std::nullopt, 0), {"100%", "-", true}},
        {"a third lost", Burst(2, 0.0, 3), {"33%", "0 ms", true}},
        {"not measured", std::nullopt, {"", "", false}},
    };
    UseServers(FourLines());
    state_.lastLine.name = "上海电信";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.Figures().Store({"上海电信", "北京移动"}, {c.figures, Burst(10, 2.0)});
        const auto dialog = Open(3, 2);
        EXPECT_EQ(Figures(*dialog),
                  (std::vector<FigureCells>{c.cells, c.cells, {"0%", "2 ms", false}}));
    }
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
