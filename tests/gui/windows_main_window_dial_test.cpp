// The main window's dials through the scripted NetworkManager: connected and disconnected
// states, the last line, a failed dial and the full tunnel, a held dial and its cancel, the
// desktop notification without a notification area, and the connected line's chart and monitor.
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

// Connected: the window out of the way, connect hidden and disconnect shown, the lists locked,
// the line's name in the status line, LastLine updated, the clock running from 00:00:01. The
// tray's disconnect runs no address renewal; the button's does and reloads the news.
TEST_F(MainWindowDial, ConnectThenDisconnectFromTheTrayAndFromTheButton)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_EQ(Gateway(0), "127.0.0.21");
        EXPECT_TRUE(NeverDefault(0));  // the game tier's split tunnel
        EXPECT_TRUE(d.isHidden() || d.isMinimized());
        // Without a notification area (offscreen has none) the title says it is connected.
        EXPECT_EQ(d.windowTitle().toStdString(), "珀汐网络加速器 — 已连接 线路1");
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isEnabled());
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonDisconn)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcComboGames)->isEnabled());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "线路1");
        EXPECT_EQ(state.lastLine, (session::LastLineRecord{"127.0.0.21", "线路1"}));
        // Hidden, the window lays out no time: its clock waits for it to show.
        ASSERT_NE(d.ElapsedTime(), nullptr);
        EXPECT_TRUE(test::ProcessUntil([&] { return d.ElapsedTime()->Held(); }));
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
        // A tick that reaches the hidden window is kept, not laid out, and shown with the window.
        const int texts = d.ElapsedTextsSet();
        Tick(d, 4, 1);
        EXPECT_EQ(d.ElapsedTextsSet(), texts);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
        Command(d, kIdTrayShowWindow);
        EXPECT_EQ(d.ElapsedTextsSet(), texts + 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:04");
        // Then the clock's own count from its start (the test's tick was made up).
        EXPECT_TRUE(
            test::ProcessUntil([&] { return d.GetDlgItemText(kIdcEditElapsed) == "00:00:01"; }));

        // Game and line stay as they are while connected.
        boxes.clear();
        Click(d, kIdcButtonGamelist);
        Click(d, kIdcButtonIplist);
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{std::string(common::kGameLockedText),
                                                        std::string(common::kLineLockedText)}));

        const std::size_t deactivations = mock_->Events("deactivate").size();
        Command(d, kIdTrayDisconnect);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(d.windowTitle().toStdString(), "珀汐网络加速器");
        EXPECT_EQ(mock_->Events("deactivate").size(), deactivations + 1);
        EXPECT_EQ(renewals, 0);
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "连接断开");
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        // The time shown stays; ticks of the stopped clock change nothing.
        Tick(d, 7, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:01");

        // The second connection counts from the start again; its clock rolls over after a day.
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        Command(d, kIdTrayShowWindow);
        EXPECT_TRUE(
            test::ProcessUntil([&] { return d.GetDlgItemText(kIdcEditElapsed) == "00:00:01"; }));
        Tick(d, 9, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:01");
        for (auto [ticks, text] : std::vector<std::pair<int, const char*>>{
                 {59, "00:00:59"}, {60, "00:01:00"}, {86399, "23:59:59"}, {86400, "00:00:00"}}) {
            Tick(d, ticks, 2);
            EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), text);
        }

        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        const int made = panesMade;
        Click(d, kIdcButtonDisconn);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(renewals, 1);
        EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));
    });
}

// Before the lines are ready a last line of user.dat is dialled whatever the box shows; the
// catalogue record whose name the box showed becomes the last line.
TEST_F(MainWindowDial, LastLineIsDialledUntilTheLinesAreReady)
{
    session::WriteUserFile(platform::Utf8ToAnsi("英雄联盟;#127.0.0.31;线路1;"),
                           work.path() / "user.dat");
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_EQ(state.lineChoice, session::LineChoice::FromLast);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_EQ(Gateway(0), "127.0.0.31");
        EXPECT_EQ(state.lastLine, (session::LastLineRecord{"127.0.0.21", "线路1"}));
        Click(d, kIdcButtonDisconn);
        // The catalogue then settles: the connect that follows dials from the list.
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    });
}

// A failed dial shows the dialer's box and "连接失败."; the window stays as it was. Accounts of
// other tiers dial the full tunnel.
TEST_F(MainWindowDial, FailedDialAndTheFullTunnelOfOtherTiers)
{
    catalog::ServerList servers = Lines(3);
    servers[0].address = "127.0.0.14";
    SetLines(servers);
    state.login.serviceTier = 1;
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        boxes.clear();
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        EXPECT_FALSE(d.Connected());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "连接失败.");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_FALSE(NeverDefault(0));

        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        EXPECT_FALSE(NeverDefault(1));
        EXPECT_TRUE(mock_->Events("add").at(1)["settings"]["ipv4"]["route-data"].is_null() ||
                    mock_->Events("add").at(1)["settings"]["ipv4"]["route-data"].empty());
        Command(d, kIdTrayDisconnect);
    });
}

// The dial runs off the window's thread: while NetworkManager holds the VPN in its connect
// state the window's timers fire, it paints and its lists stay locked; the stop button, shown
// in the connect button's place, cancels the dial, which hangs up and leaves the window
// disconnected, with no box. A close during a dial ends the window once the cancelled dial
// has returned.
TEST_F(MainWindowDial, HeldDialKeepsTheWindowLiveAndCanBeCancelled)
{
    catalog::ServerList servers = Lines(3);
    servers[0].address = "127.0.0.16";  // the scripted NetworkManager never finishes it
    SetLines(servers);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed during the dial" : "cancelled by the connect button");
        CTunrelDlg dialog(state, options);
        // Should the press hold this thread, the dial ends by itself, so the test fails
        // rather than hangs.
        dialog.Dialer().SetDialTimeout(std::chrono::seconds(20));
        int ticks = 0;
        int paints = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        const std::size_t deactivations = mock_->Events("deactivate").size();
        const int result = Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            test::PaintCounter counter(&d, paints);
            boxes.clear();
            ticking.start(10);
            Click(d, kIdcButtonConnect);
            EXPECT_TRUE(d.Dialing());
            EXPECT_TRUE(test::ProcessUntil(
                [&] { return d.GetDlgItemText(kIdcStaticStatus) == common::kConnectingStatus; }));
            EXPECT_TRUE(test::ProcessUntil([&] { return mock_->Events("activate").size() == 1; }));
            const int ticksBefore = ticks;
            const int paintsBefore = paints;
            d.update();
            EXPECT_TRUE(test::ProcessUntil([&] { return ticks > ticksBefore + 2; }));
            EXPECT_TRUE(test::ProcessUntil([&] { return paints > paintsBefore; }));
            EXPECT_TRUE(d.Dialing());
            EXPECT_FALSE(d.GetDlgItem(kIdcComboLines)->isEnabled());
            EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
            EXPECT_TRUE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
            EXPECT_EQ(d.GetDlgItem(kIdcButtonDisconn)->toolTip().toStdString(), "取消");
            if (close) {
                Click(d, kIdcButtonClose);
                EXPECT_TRUE(d.isVisible());  // until the dial has returned
                EXPECT_TRUE(test::ProcessUntil([&] { return d.isHidden(); }));
                return;
            }
            ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonDisconn));
            EXPECT_FALSE(d.Connected());
            EXPECT_FALSE(d.Dialer().IsConnected());
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), common::kDisconnectedStatus);
            EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
            EXPECT_EQ(d.GetDlgItem(kIdcButtonDisconn)->toolTip().toStdString(),
                      "停止加速并断开连接");  // the skin's
            EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            EXPECT_EQ(renewals, 0);  // a cancel is no disconnect
        });
        EXPECT_EQ(result, close ? kIdOk : kLeftOpen);
        EXPECT_FALSE(dialog.Dialing());
        EXPECT_GT(mock_->Events("deactivate").size(), deactivations);
    }
}

// Without a notification area (offscreen has none) the connected window is minimised and the
// desktop's notification service shows "已连接 LINE" with the action "打开", which brings the
// window back; a disconnect takes a notification that is still shown away.
TEST_F(MainWindowDial, NotificationLeadsBackWithoutANotificationArea)
{
    test::PrivateSessionBus session;
    ASSERT_TRUE(session.problem().empty()) << session.problem();
    test::TempDir logs;
    const std::string log = logs.File("notifications.log");
    test::BackgroundProgram daemon(
        "/usr/bin/python3", {"-m", "dbusmock", "--template", "notification_daemon", "-l", log});
    ASSERT_TRUE(daemon.started());
    ASSERT_EQ(
        test::RunProgram("/usr/bin/gdbus",
                         {"wait", "--session", "--timeout", "60", "org.freedesktop.Notifications"},
                         "", logs.path().string())
            .exit_code,
        0);
    const auto logged = [&log](const std::string& call) {
        return test::ReadFileBytes(log).find(call) != std::string::npos;
    };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(test::ProcessUntil([&] { return logged("Notify"); }));
        EXPECT_TRUE(logged("已连接 线路1")) << test::ReadFileBytes(log);
        EXPECT_TRUE(logged("打开")) << test::ReadFileBytes(log);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isMinimized() || d.isHidden(); }));
        // The user picks the action; the mock's first notification is number 1.
        ASSERT_EQ(
            test::RunProgram(
                "/usr/bin/gdbus",
                {"call", "--session", "-d", "org.freedesktop.Notifications", "-o",
                 "/org/freedesktop/Notifications", "-m", "org.freedesktop.DBus.Mock.EmitSignal",
                 "org.freedesktop.Notifications", "ActionInvoked", "us", "[<uint32 1>, <'open'>]"},
                "", logs.path().string())
                .exit_code,
            0);
        EXPECT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_FALSE(logged("CloseNotification"));  // the service closed it with the action
        // A second connection's notification goes with the disconnect.
        Command(d, kIdTrayDisconnect);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        Command(d, kIdTrayDisconnect);
        EXPECT_TRUE(test::ProcessUntil([&] { return logged("CloseNotification"); }));
    });
}

// While connected the line's chart covers the engine card and the tray's tooltip carries the
// figures; the monitor watches the tunnel's gateway (the dialled line's address in the scripted
// NetworkManager). Its samples are the client state's: hiding and showing the window loses
// none. The disconnect stops the monitor, hides the chart and makes the tooltip plain.
TEST_F(MainWindowDial, LineChartWhileConnected)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(d.ConnectedLine());
        EXPECT_FALSE(Chart(d));  // the engine card shows; the chart comes with the connection
        EXPECT_FALSE(state.Monitor().Running());

        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_TRUE(state.Monitor().Running());
        ASSERT_TRUE(Chart(d));
        EXPECT_EQ(Chart(d)->geometry(), kLineChartRect);
        EXPECT_FALSE(Chart(d)->isHidden());
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() >= 100; }));
        // The tunnel's far end as the scripted NetworkManager reports it, not the server.
        const std::vector<std::string> addresses = line_->Addresses();
        EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()),
                  std::set<std::string>{"127.20.1.1"});

        // Shown from the tray: the chart with the samples of the monitor.
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_TRUE(Chart(d)->isVisible());
        EXPECT_EQ(Chart(d)->ShownSamples(), 60u);
        // Hidden (in the notification area; without one the window is only minimised), the
        // samples go on; shown again, none is lost.
        Command(d, kIdTrayHideWindow);
        d.hide();
        EXPECT_FALSE(Chart(d)->isVisible());
        const std::size_t hidden = Samples();
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() == session::kMonitorSamples; }));
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_GE(Samples(), hidden);
        EXPECT_TRUE(Chart(d)->isVisible());
        Chart(d)->SpanButton(kChartFiveMinutes)->click();
        EXPECT_EQ(Chart(d)->ShownSamples(), session::kMonitorSamples);
        EXPECT_EQ(Chart(d)->FigureTexts().mid(1), (QStringList{"平均 32 ms", "丢包 10%"}));
        ASSERT_TRUE(test::ProcessUntil(
            [&] { return d.Tray().ToolTip().find(" ms · 丢包 10%") != std::string::npos; }));

        Command(d, kIdTrayDisconnect);
        EXPECT_FALSE(d.Connected());
        EXPECT_FALSE(state.Monitor().Running());
        EXPECT_TRUE(Chart(d)->isHidden());
        EXPECT_EQ(d.Tray().ToolTip(), common::kTrayToolTip);
        // The figures stay in the client state.
        EXPECT_EQ(Samples(), session::kMonitorSamples);
    });
}

// The monitor watches the gateway NetworkManager reports for the tunnel, the line's server
// when it reports none; each connection starts an empty series.
TEST_F(MainWindowDial, LineMonitorWatchesTheGatewayOrTheServer)
{
    std::string gateway = "10.8.0.1";
    options.tunnelGateway = [&gateway] { return gateway; };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(2);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() >= 3; }));
        Command(d, kIdTrayDisconnect);
        std::vector<std::string> addresses = line_->Addresses();
        EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()),
                  std::set<std::string>{"10.8.0.1"});

        gateway.clear();
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(
            test::ProcessUntil([&] { return line_->Addresses().size() > addresses.size(); }));
        Command(d, kIdTrayDisconnect);
        addresses = line_->Addresses();
        EXPECT_EQ(addresses.back(), "127.0.0.22");
    });
}

}  // namespace
}  // namespace ombrix::windows
