// The server list's refresh with the real probe, against lines in network namespaces of the
// test's own: the far namespace answers each line's address after its own delay (one not at
// all), the refresh re-sorts the catalogue by what it measured, and the echo burst after it
// leaves each line's loss in the client state.

#include "gui/windows/server_list_dialog.h"

#include "core/resources/control_ids.h"
#include "gui_test_support.h"
#include "net_lab.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

namespace ombrix::windows {
namespace {

TEST(ServerListRefresh, MeasuresLinesInNamespacesAndResortsTheTable)
{
    test::NetLab lab;
    if (!lab.problem().empty()) GTEST_SKIP() << lab.problem();
    ASSERT_TRUE(lab.EnterNear());
    ASSERT_TRUE(lab.StartResponder({"10.77.0.1=150", "10.77.0.2=5", "10.77.0.3=60"}));

    session::ClientState state;
    state.login.serviceTier = 19;
    // In the order of the last measurement, which no longer holds; 10.77.0.4 stays silent.
    const catalog::ServerList servers = {{"线路A", "10.77.0.1", "1", "19", 1},
                                         {"线路B", "10.77.0.2", "1", "19", 2},
                                         {"线路C", "10.77.0.3", "1", "19", 3},
                                         {"线路D", "10.77.0.4", "1", "19", 4}};
    catalog::AddressList addresses;
    for (const auto& s : servers) addresses.push_back({s.address, s.rtt});
    state.Catalogue().SetTables(servers, addresses);
    state.Catalogue().SetState(catalog::kNetCheckComplete);

    CDailogIPList dialog(state, 19, 1, "游戏加速包");
    test::RunModal(
        dialog,
        [](CDailogIPList& d) {
            d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonFlush)->click();
            EXPECT_TRUE(d.RefreshRunning());
            EXPECT_TRUE(test::ProcessUntil([&] { return !d.RefreshRunning(); }));
            EXPECT_TRUE(test::ProcessUntil([&] { return !d.BurstRunning(); }));
        },
        resources::kIdCancel);

    EXPECT_TRUE(dialog.Refreshed());
    std::vector<std::string> order;
    for (const auto& s : state.Catalogue().Servers()) order.push_back(s.name);
    EXPECT_EQ(order, (std::vector<std::string>{"线路B", "线路C", "线路A", "线路D"}));
    const catalog::ServerList measured = state.Catalogue().Servers();
    EXPECT_GE(measured[0].rtt, 5);
    EXPECT_LT(measured[0].rtt, measured[1].rtt);
    EXPECT_EQ(measured[3].rtt, 250);  // no answer in two attempts

    for (const char* name : {"线路A", "线路B", "线路C"}) {
        SCOPED_TRACE(name);
        const std::optional<net::BurstFigures> figures = state.Figures().Find(name);
        ASSERT_TRUE(figures);
        EXPECT_EQ(figures->sent, 10);
        EXPECT_EQ(figures->received, 10);
    }
    const std::optional<net::BurstFigures> silent = state.Figures().Find("线路D");
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->received, 0);
    EXPECT_TRUE(session::IsPoorLine(*silent));
}

}  // namespace
}  // namespace ombrix::windows
