// The main window's start and end: user.dat read at the start and written by the close button
// only, the set-up boxes over the shown window, the ready message, a failed catalogue, the desktop
// shortcut of the first start, and the start-up's progress and clock while hidden or stopped.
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

TEST_F(MainWindow, UserFileFillsTheBoxesBeforeTheLinesAreReady)
{
    struct Case
    {
        const char* name;
        const char* plain;  // nullptr: no user.dat
        int tier;
        std::vector<std::string> games;
        std::vector<std::string> lines;
        bool lineBoxEnabled;
        session::LineChoice lineChoice;
        bool askedForGame;
    };
    const Case cases[] = {
        {"last line",
         "B;A;C;#10.0.0.1;L;",
         19,
         {"B", "A", "C"},
         {"L"},
         true,
         session::LineChoice::FromLast,
         false},
        {"no last line",
         "A;#;;",
         19,
         {"A"},
         {"正在检测最快网络节点......"},
         false,
         session::LineChoice::NotReady,
         false},
        {"empty names",
         ";#;;",
         19,
         {""},
         {"正在检测最快网络节点......"},
         false,
         session::LineChoice::NotReady,
         false},
        {"missing, game tier", nullptr, 19, {}, {}, true, session::LineChoice::NotReady, true},
        {"missing, other tier", nullptr, 1, {}, {}, true, session::LineChoice::NotReady, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::filesystem::remove(work.path() / "user.dat");
        if (c.plain) session::WriteUserFile(c.plain, work.path() / "user.dat");
        state.login.serviceTier = c.tier;
        // The lines stay unready: the catalogue is still being measured.
        state.Catalogue().SetState(catalog::kNetCheckRunning);
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            EXPECT_EQ(Items(Box(d, kIdcComboGames)), c.games);
            EXPECT_EQ(Items(Box(d, kIdcComboLines)), c.lines);
            if (!c.games.empty()) {
                EXPECT_EQ(Box(d, kIdcComboGames)->currentIndex(), 0);
            }
            EXPECT_EQ(d.GetDlgItem(kIdcComboLines)->isEnabled(), c.lineBoxEnabled);
            EXPECT_EQ(state.lineChoice, c.lineChoice);
        });
        EXPECT_EQ(BoxTexts() == std::vector<std::string>{"请选择游戏后加速！\n"}, c.askedForGame);
        if (c.plain && std::string(c.plain).starts_with("B")) {
            EXPECT_EQ(state.lastLine, (session::LastLineRecord{"10.0.0.1", "L"}));
        }
    }
}

// A box of the window's set-up opens only once the window is on screen, with the window as its
// owner, so that the window system places it over the window.
TEST_F(MainWindow, SetUpBoxesWaitForTheShownWindowAndBelongToIt)
{
    struct Case
    {
        const char* name;
        const char* removed;  // the file of the work folder that is missing
        std::string text;
    };
    const Case cases[] = {
        {"no user file", "user.dat", std::string(common::kChooseGameMessage.text)},
        {"no game file", "glist.dat", std::string(common::kMainWindowGameFileMessage.text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.removed) != "user.dat")
            session::WriteUserFile("A;#;;", work.path() / "user.dat");
        std::filesystem::remove(work.path() / c.removed);
        CTunrelDlg dialog(state, options);
        boxes.clear();
        std::vector<bool> ownerShown;  // when the box came
        recorder.onShown = [&](const ShownBox& box) {
            ownerShown.push_back(box.parent && box.parent->isVisible());
        };
        Run(dialog, [&](CTunrelDlg&) { test::ProcessUntil([&] { return !boxes.empty(); }); });
        recorder.onShown = nullptr;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].parent, &dialog);
        EXPECT_TRUE(ownerShown.at(0));
        if (std::string_view(c.removed) == "glist.dat")
            std::filesystem::copy(std::filesystem::path(OMBRIX_PROGRAM_DIR) / "glist.dat",
                                  work.path() / "glist.dat");
    }
}

TEST_F(MainWindow, CloseButtonWritesUserFileSystemCloseDoesNot)
{
    session::WriteUserFile("OLD;#1.2.3.4;X;", work.path() / "user.dat");
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    {
        CTunrelDlg dialog(state, options);
        const int result = Run(dialog, [&](CTunrelDlg& d) {
            QComboBox* games = Box(d, kIdcComboGames);
            games->clear();
            for (const char* g : {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7"})
                games->addItem(g);
            games->setCurrentIndex(2);
            d.close();  // the system's close: Cancel, nothing written
        });
        EXPECT_EQ(result, kIdCancel);
        EXPECT_EQ(session::ReadUserFile(work.path() / "user.dat")->games,
                  std::vector<std::string>{"OLD"});
    }
    CTunrelDlg dialog(state, options);
    const int result = Run(dialog, [&](CTunrelDlg& d) {
        QComboBox* games = Box(d, kIdcComboGames);
        games->clear();
        for (const char* g : {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7"}) games->addItem(g);
        games->setCurrentIndex(2);
        state.lastLine = {"10.0.0.9", "线路九"};
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonClose)->click();
    });
    EXPECT_EQ(result, kIdOk);
    // The shown game first, then entries 0 to 5 without it; 6 and 7 are not written.
    const auto written = session::ReadUserFile(work.path() / "user.dat");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->games, (std::vector<std::string>{"G2", "G0", "G1", "G3", "G4", "G5"}));
    EXPECT_EQ(written->lastLineAddress, "10.0.0.9");
    EXPECT_EQ(written->lastLineName, "线路九");
}

// The ready message fills the line list with the six fastest lines the tier may use, after the
// reading of user.dat (its last line goes), and rewrites the cache file.
TEST_F(MainWindow, ReadyMessageOffersTheFastestAllowedLinesAfterTheStart)
{
    session::WriteUserFile("A;#10.0.0.1;L;", work.path() / "user.dat");
    catalog::ServerList servers = Lines(10, "19");
    servers[1].tiers = "1,2";  // not for the game tier
    SetLines(servers);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(Items(Box(d, kIdcComboLines)),
                  (std::vector<std::string>{"线路0", "线路2", "线路3", "线路4", "线路5", "线路6"}));
        EXPECT_EQ(Box(d, kIdcComboLines)->currentIndex(), 0);
        EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticPublicAddress), "203.0.113.7");
        const auto cached = catalog::ReadCatalogueCache(work.path() / "seti.dat", kLoopbackLines);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->servers, servers);

        // Another 0x465 (the tray's number) changes nothing; nor does a second ready message.
        SetLines(Lines(2));
        d.SendMessage(framework::kWmNetCheckDone, 0, 0);
        d.SendMessage(framework::kWmNetCheckDone, 0, framework::kReadyParam);
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6);
    });
}

TEST_F(MainWindow, FailedCatalogueSaysSoAndOffersWhatItHas)
{
    SetLines(Lines(2));
    state.Catalogue().SetState(catalog::kNetCheckFailed);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), common::kLinesFailedText);
        EXPECT_EQ(Items(Box(d, kIdcComboLines)), (std::vector<std::string>{"线路0", "线路1"}));
        EXPECT_FALSE(std::filesystem::exists(work.path() / "seti.dat"));
    });
}

TEST_F(MainWindow, DesktopShortcutOnlyOncePerSettingsFile)
{
    for (int run = 0; run < 2; ++run) {
        CTunrelDlg dialog(state, options);
        Run(dialog, [](CTunrelDlg&) {});
    }
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(service::ReadSettingInt(service::kInformationSection, "shortcut", 0), 1);
}

TEST_F(MainWindow, ElapsedTicksOfAStoppedWorkerAreIgnored)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        d.SendMessage(framework::kWmElapsedTick, 5, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
    });
}

// Work meant for a window on screen waits while it is hidden: the start-up progress stops where
// it is and goes on when the window shows again.
TEST_F(MainWindow, HiddenWindowHoldsItsProgress)
{
    options.startup.progressSteps = 100000;
    state.Catalogue().SetState(catalog::kNetCheckRunning);  // the bar stays until the lines
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        auto* bar = d.GetDlgItemAs<QProgressBar>(kIdcProgressStartup);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(d.Startup(), nullptr);
        ASSERT_TRUE(test::ProcessUntil([&] { return bar->value() > 2; }));
        d.hide();
        ASSERT_TRUE(test::ProcessUntil([&] { return d.Startup()->ProgressHeld(); }));
        const int held = bar->value();
        test::Settle();
        EXPECT_EQ(bar->value(), held);
        d.show();
        EXPECT_TRUE(test::ProcessUntil([&] { return bar->value() > held; }));
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    });
}

}  // namespace
}  // namespace ombrix::windows
