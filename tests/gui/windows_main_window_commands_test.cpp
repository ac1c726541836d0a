// The main window's commands: the connect command's checks before any dial, the news pane's
// one-at-a-time rule, the game and server list dialogs' choices, the links and the About box.
// Message boxes are recorded (main_window_fixture.h).

#include "main_window_fixture.h"

#include "gui/windows/about_dialog.h"
#include "gui/windows/game_list_dialog.h"
#include "gui/windows/line_box_delegate.h"
#include "gui/windows/server_list_dialog.h"

#include "core/catalog/catalogue_cache.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/service/build_settings.h"
#include "core/service/settings.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include "dialer_peers.h"
#include "support/child_process.h"
#include "support/private_dbus.h"
#include "support/process_settings.h"
#include "support/scripted_line.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using namespace resources;

// The checks before any dial: nothing while the lines are not ready, the box of an account
// online elsewhere, the expired account's box and status, and the slow-line question.
TEST_F(MainWindow, ConnectChecksStopBeforeTheDial)
{
    struct Case
    {
        const char* name;
        int online;
        int expired;
        int rtt;
        std::vector<std::string> boxes;
        std::string status;
    };
    const std::string slow = std::string(common::kSlowLineQuestion);
    const Case cases[] = {
        {"online elsewhere",
         1,
         0,
         20,
         {"您的账号已经登录了加速服务器，请联系在线客服！"},
         "成功登录"},
        {"expired", 0, 1, 20, {"用户已经过期,请点击在线充值！"}, "用户已经过期，请购买服务！"},
        {"249 ms", 0, 0, 249, {slow}, "成功登录"},
        {"250 ms", 0, 0, 250, {slow}, "成功登录"},
        {"1000 ms", 0, 0, 1000, {slow}, "成功登录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        state.login.alreadyOnline = c.online;
        state.login.expired = c.expired;
        catalog::ServerList servers = Lines(3);
        for (auto& s : servers) s.rtt = c.rtt;
        SetLines(servers);
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            boxes.clear();
            d.GetDlgItemAs<QAbstractButton>(kIdcButtonConnect)->click();
            ASSERT_TRUE(test::ProcessUntil([&] { return !d.Dialing(); }));
            EXPECT_EQ(BoxTexts(), c.boxes);
            if (c.rtt > 248) {
                EXPECT_EQ(boxes.at(0).buttons, common::MessageButtons::YesNoCancel);
            }
            EXPECT_EQ(boxes.at(0).icon, common::MessageIcon::None);
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), c.status);
            EXPECT_FALSE(d.Connected());
            EXPECT_FALSE(d.Dialer().IsConnected());
        });
    }
}

TEST_F(MainWindow, ConnectDoesNothingWhileTheLinesAreNotReady)
{
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        const int made = panesMade;
        boxes.clear();
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonConnect)->click();
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.Dialing(); }));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "成功登录");
        test::Settle();
        EXPECT_EQ(panesMade, made);
    });
}

// One pane at a time: made once the window is on screen, made anew by each refresh, gone while
// the window is hidden and back when it is shown.
TEST_F(MainWindow, OneNewsPaneAfterRefreshesAndAfterHidingAndShowing)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        EXPECT_EQ(d.NewsPane()->geometry(), d.GetDlgItem(kIdcGroupNews)->geometry());
        for (int i = 0; i < 4; ++i) {
            d.RefreshNewsPane();
            test::ProcessUntil([&] { return d.NewsPane() != nullptr; });
        }
        EXPECT_EQ(panesMade, 5);
        EXPECT_EQ(livePanes.size(), 1u);

        d.hide();
        EXPECT_TRUE(test::ProcessUntil([&] { return livePanes.empty(); }));
        d.RefreshNewsPane();  // hidden: nothing is loaded
        test::Settle();
        EXPECT_TRUE(livePanes.empty());
        d.show();
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        EXPECT_EQ(livePanes.size(), 1u);
    });
    EXPECT_TRUE(livePanes.empty());
}

// The game list dialog's pick is appended to the game box and shown; the server list dialog's
// choice is appended to the line box (twice when chosen twice) and the choice text changes.
// The news pane is loaded anew after each dialog.
TEST_F(MainWindow, GameAndLineDialogsAppendTheirChoice)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        int made = panesMade;
        OnNextDialog<CGameList>(d, [](CGameList& games) {
            games.SetDlgItemText(kIdcEditSearch, "lol");
            auto* list = games.GetDlgItemAs<QListWidget>(kIdcListGames);
            const QPoint centre = list->visualItemRect(list->item(0)).center();
            test::Press(list->viewport(), centre);
            test::Release(list->viewport(), centre);
        });
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonGamelist)->click();
        EXPECT_EQ(Box(d, kIdcComboGames)->currentText().toStdString(), "英雄联盟");
        EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));

        const catalog::ServerList servers = state.Catalogue().Servers();
        for (int round = 0; round < 2; ++round) {
            made = panesMade;
            int chosen = -1;
            OnNextDialog<CDailogIPList>(d, [&](CDailogIPList& lines) {
                auto* list = lines.GetDlgItemAs<QTreeWidget>(kIdcListServers);
                list->setCurrentItem(list->topLevelItem(2));
                chosen = lines.RowServers().at(2);
                lines.GetDlgItemAs<QAbstractButton>(kIdcButtonSelectGame)->click();
            });
            d.GetDlgItemAs<QAbstractButton>(kIdcButtonIplist)->click();
            ASSERT_GE(chosen, 0);
            EXPECT_EQ(Box(d, kIdcComboLines)->currentText().toStdString(), servers[chosen].name);
            EXPECT_EQ(Box(d, kIdcComboLines)->currentIndex(), Box(d, kIdcComboLines)->count() - 1);
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticLineChoice), "手动选择节点");
            EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));
        }
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6 + 2);
    });
}

// Cancelling the server list after a refresh still writes the new order to the cache file.
TEST_F(MainWindow, ServerListRefreshRewritesTheCacheEvenWhenCancelled)
{
    options.serverList.probe = [](const std::vector<std::string>& hosts) {
        std::vector<int> rtts(hosts.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) rtts[i] = 500 - static_cast<int>(i);
        return rtts;
    };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        std::filesystem::remove(work.path() / "seti.dat");
        OnNextDialog<CDailogIPList>(d, [&](CDailogIPList& lines) {
            lines.GetDlgItemAs<QAbstractButton>(kIdcButtonFlush)->click();
            EXPECT_TRUE(lines.RefreshRunning());
            test::ProcessUntil([&] { return !lines.RefreshRunning(); });
            EXPECT_TRUE(lines.Refreshed());
            lines.GetDlgItemAs<QAbstractButton>(kIdcButton1)->click();
        });
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonIplist)->click();
        const auto cached = catalog::ReadCatalogueCache(work.path() / "seti.dat", kLoopbackLines);
        ASSERT_TRUE(cached);
        ASSERT_EQ(cached->servers.size(), 8u);
        EXPECT_EQ(cached->servers, state.Catalogue().Servers());
        EXPECT_EQ(cached->servers.front().name, "线路7");  // the fastest after the refresh
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6);     // nothing chosen
    });
}

// The three links open their pages through xdg-open; 1036 opens the page of the login
// window's 1021. The system menu's About item opens the About box, which OK closes.
TEST_F(MainWindow, LinksAndTheAboutBox)
{
    const test::FakeBrowser browser;
    service::BuildSettings settings = service::DefaultBuildSettings();
    settings.passwordHelpPage = "http://127.0.0.1:9/lxwm.asp";
    settings.purchasePage = "http://127.0.0.1:9/zxgm.asp";
    settings.helpPage = "http://127.0.0.1:9/jszx.asp?SortID=3";
    settings.aboutLinkText = "www.example.test";
    service::ApplyBuildSettings(settings);

    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        for (int id : {kIdcButtonBack, kIdcButtonCz, kIdcButtonHelp})
            d.GetDlgItemAs<QAbstractButton>(id)->click();
        EXPECT_EQ(browser.WaitForOpened(3),
                  (std::vector<std::string>{"1|http://127.0.0.1:9/jszx.asp?SortID=3",
                                            "1|http://127.0.0.1:9/lxwm.asp",
                                            "1|http://127.0.0.1:9/zxgm.asp"}));

        bool shown = false;
        OnNextDialog<CAboutDlg>(d, [&](CAboutDlg& about) {
            shown = true;
            EXPECT_EQ(about.windowTitle().toStdString(), "OMBRIX");
            EXPECT_EQ(about.GetDlgItemText(kIdcAboutLink), "www.example.test");
            about.GetDlgItemAs<QAbstractButton>(kIdOk)->click();
        });
        d.SendMessage(framework::kWmSysCommand, framework::kIdmAbout | 0x3);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(d.isVisible());
    });
}

}  // namespace
}  // namespace ombrix::windows
