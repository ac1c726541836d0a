// The server list's rows: the last line and the listing group, the column texts, the names'
// length and the loss and jitter columns.

#include "server_list_dialog_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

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

}  // namespace
}  // namespace ombrix::windows
