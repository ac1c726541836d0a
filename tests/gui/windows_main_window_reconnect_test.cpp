// The main window keeps its connection: a drop the user did not ask for dials the same line
// again (status line, tray tooltip and balloon, the disconnect button and the clock as they
// were), the user's own disconnect ends the tries, sleep hangs up first and wakes dialling,
// AutoReconnect=0 ends in the disconnected state. The watch is a fake whose events the test
// sends from a thread of its own; the dials go to the scripted NetworkManager.

#include "main_window_fixture.h"

#include "app_support/stop_signals.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/service/settings.h"
#include "core/session/connection_keeper.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include "dialer_peers.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using platform::WatchEvent;
using platform::WatchEventKind;
using namespace resources;
using State = session::ConnectionKeeper::State;

// What the window asked of its watches, and a way to send their events.
struct WatchLog
{
    std::mutex mutex;
    std::vector<std::string> calls;
    platform::ConnectionWatch::OnEvent onEvent;  // of the newest watch

    void Add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Sent from another thread, as the real watch does.
    void Send(WatchEventKind kind, int reason = -1, bool requested = false)
    {
        const WatchEvent event{kind, std::chrono::system_clock::now(), reason, requested};
        auto send = onEvent;
        std::thread([send, event] { send(event); }).join();
    }
};

class FakeWatch final : public platform::ConnectionWatch
{
public:
    explicit FakeWatch(WatchLog& log) : log_(log) {}
    ~FakeWatch() override { log_.Add("end"); }
    void ExpectHangUp() override { log_.Add("expect-hang-up"); }
    void Follow(const platform::RasConnection& handle) override { log_.Add("follow " + handle); }
    void ReadyForSleep() override { log_.Add("ready-for-sleep"); }

private:
    WatchLog& log_;
};

class MainWindowReconnect : public MainWindowBase
{
protected:
    void SetUp() override
    {
        MainWindowBase::SetUp();
        options.renewAddresses = [] {};
        options.createShortcut = [] {};
        options.elapsedInterval = std::chrono::hours(1);  // the test sends the ticks itself
        options.reconnect.watch = [this](const platform::RasConnection& handle,
                                         platform::ConnectionWatch::OnEvent onEvent)
            -> platform::RasResult<std::unique_ptr<platform::ConnectionWatch>> {
            watches.Add("watch " + handle);
            watches.onEvent = std::move(onEvent);
            return std::make_unique<FakeWatch>(watches);
        };
        // A wait of the plan passes 1000 times faster: 1 s is 1 ms.
        options.reconnect.timeSpeed = 1000;
        SetLines(Lines(3));
        state.Monitor().Configure(
            [this](const std::string& address) -> std::optional<double> {
                std::lock_guard lock(probeMutex);
                probed.push_back(address);
                return 20.0;
            },
            std::chrono::milliseconds(20));
        StartNetworkManager();
    }

    // The window with `steps` after it has connected to line 1 (127.0.0.21).
    void RunConnected(const std::function<void(CTunrelDlg&)>& steps)
    {
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            d.GetDlgItemAs<QComboBox>(kIdcComboLines)->setCurrentIndex(1);
            Click(d, kIdcButtonConnect);
            ASSERT_TRUE(test::ProcessUntil([&] { return !d.Dialing(); }));
            ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
            if (options.reconnect.watch) ASSERT_TRUE(watches.onEvent);  // the fake watch
            boxes.clear();  // the route file's box: no game was chosen
            steps(d);
        });
    }
    static bool KeeperIn(CTunrelDlg& d, State state)
    {
        return test::ProcessUntil([&] { return d.Reconnect().Keeper().GetState() == state; });
    }
    std::vector<std::string> Gateways() const
    {
        std::vector<std::string> gateways;
        for (const auto& e : mock_->Events("activate")) gateways.push_back(e["gateway"]);
        return gateways;
    }
    static std::string TryText(int attempt)
    {
        char text[128];
        std::snprintf(text, sizeof text, common::kReconnectingStatusFormat, attempt);
        return text;
    }

    WatchLog watches;
};

// While the first try waits the window shows the try, keeps its connected buttons and its
// clock; the same line with the same profile comes up again and the watch follows it.
TEST_F(MainWindowReconnect, DropDialsTheSameLineAndTheWindowStaysConnected)
{
    options.reconnect.timeSpeed = 1;  // the first wait, 1 s, is long enough to look at
    RunConnected([&](CTunrelDlg& d) {
        // A hidden window shows no time: it is brought back from the tray. The worker's own
        // first tick comes once it is on screen; the later ones are the test's.
        d.SendMessage(
            framework::kWmCommand,
            framework::MakeCommandParam(kIdTrayShowWindow, framework::Notification::Clicked));
        ASSERT_TRUE(
            test::ProcessUntil([&] { return d.GetDlgItemText(kIdcEditElapsed) == "00:00:01"; }));
        d.SendMessage(framework::kWmElapsedTick, 5, 1);
        ASSERT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:05");
        ASSERT_TRUE(
            test::ProcessUntil([&] { return state.Monitor().Series().Samples().size() >= 2; }));
        watches.Send(WatchEventKind::VpnDown, 3);
        ASSERT_TRUE(KeeperIn(d, State::Waiting));
        const std::size_t samplesAtTheDrop = state.Monitor().Series().Samples().size();
        EXPECT_EQ(Status(d), TryText(1));
        EXPECT_EQ(Status(d), "连接中断，正在重新连接（第 1 次）…");
        EXPECT_EQ(d.Tray().ToolTip(), "正在重新连接");
        // The figures' own refresh leaves the reconnect's text alone.
        ASSERT_NE(d.ConnectedLine(), nullptr);
        d.ConnectedLine()->RefreshToolTip();
        EXPECT_EQ(d.Tray().ToolTip(), "正在重新连接");
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:05");
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_TRUE(d.Connected());
        // The clock keeps its connection: ticks of the same worker still count.
        d.SendMessage(framework::kWmElapsedTick, 6, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:06");

        ASSERT_TRUE(test::ProcessUntil([&] { return Status(d) == "已重新连接"; }));
        EXPECT_EQ(d.Tray().LastBalloon(), "已重新连接");
        // The figures are back in the tooltip; the monitor kept its samples and follows the
        // new connection's far end (the scripted NetworkManager's peer).
        EXPECT_EQ(d.Tray().ToolTip(), "已连接服务器 · 20 ms · 丢包 0%");
        EXPECT_TRUE(state.Monitor().Running());
        EXPECT_EQ(state.Monitor().Address(), "127.20.1.1");
        EXPECT_GE(state.Monitor().Series().Samples().size(), samplesAtTheDrop);
        {
            // Through the tunnel only: never to the line's server.
            std::lock_guard lock(probeMutex);
            for (const std::string& address : probed) EXPECT_EQ(address, "127.20.1.1");
        }
        EXPECT_EQ(Gateways(), (std::vector<std::string>{"127.0.0.21", "127.0.0.21"}));
        const auto adds = mock_->Events("add");
        ASSERT_EQ(adds.size(), 2u);
        EXPECT_EQ(adds[1]["settings"]["ipv4"], adds[0]["settings"]["ipv4"]);
        EXPECT_EQ(adds[1]["settings"]["vpn"]["data"], adds[0]["settings"]["vpn"]["data"]);
        EXPECT_EQ(watches.Calls().back(), "follow " + d.Dialer().Connection());
        EXPECT_TRUE(boxes.empty());
        d.SendMessage(framework::kWmElapsedTick, 7, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:07");
        Click(d, kIdcButtonDisconn);
    });
}

// The disconnect button during the wait: hung up as usual, and no try follows.
TEST_F(MainWindowReconnect, UserDisconnectDuringTheWaitEndsTheTries)
{
    options.reconnect.timeSpeed = 10;  // the first wait is 100 ms
    RunConnected([&](CTunrelDlg& d) {
        watches.Send(WatchEventKind::PrimaryChanged);
        ASSERT_TRUE(KeeperIn(d, State::Waiting));
        Click(d, kIdcButtonDisconn);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(Status(d), std::string(common::kDisconnectedStatus));
        EXPECT_EQ(watches.Calls().back(), "end");
        test::Settle(std::chrono::milliseconds(400));
        EXPECT_EQ(Gateways().size(), 1u);
        EXPECT_EQ(d.Reconnect().Keeper().GetState(), State::Idle);
    });
}

// Each way the user ends the connection tells the watch first, so its end is no drop.
TEST_F(MainWindowReconnect, UserHangUpsAreAnnouncedToTheWatch)
{
    RunConnected([&](CTunrelDlg& d) {
        d.SendMessage(
            framework::kWmCommand,
            framework::MakeCommandParam(kIdTrayDisconnect, framework::Notification::Clicked));
        EXPECT_FALSE(d.Connected());
        const auto calls = watches.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "expect-hang-up");
        EXPECT_EQ(calls.back(), "end");
        EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    });
}

// Sleep: hung up before the watch lets the machine sleep; the wake dials at once.
TEST_F(MainWindowReconnect, SleepHangsUpAndTheWakeDialsAtOnce)
{
    RunConnected([&](CTunrelDlg& d) {
        watches.Send(WatchEventKind::Sleeping);
        ASSERT_TRUE(KeeperIn(d, State::Asleep));
        EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
        const auto calls = watches.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "expect-hang-up");
        EXPECT_EQ(calls.back(), "ready-for-sleep");
        EXPECT_EQ(Gateways().size(), 1u);

        watches.Send(WatchEventKind::Resumed);
        ASSERT_TRUE(KeeperIn(d, State::Up));
        EXPECT_EQ(Gateways(), (std::vector<std::string>{"127.0.0.21", "127.0.0.21"}));
        EXPECT_EQ(Status(d), "已重新连接");
        Click(d, kIdcButtonDisconn);
    });
}

// A redial runs off the window's thread: while NetworkManager holds it the window's timers
// fire and it paints, the tray menu's commands work, and its disconnect cancels the redial,
// which ends hung up with no further try.
TEST_F(MainWindowReconnect, HeldRedialKeepsTheWindowAndTheTrayMenuLive)
{
    options.reconnect.timeSpeed = 1000;
    RunConnected([&](CTunrelDlg& d) {
        // Should the redial hold this thread, it ends by itself, so the test fails rather
        // than hangs.
        d.Dialer().SetDialTimeout(std::chrono::seconds(20));
        ASSERT_EQ(mock_->HoldNextActivations(1), "");
        int ticks = 0;
        int paints = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ticking.start(10);
        test::PaintCounter counter(&d, paints);
        watches.Send(WatchEventKind::VpnDown, 3);
        ASSERT_TRUE(test::ProcessUntil([&] { return mock_->Events("activate").size() == 2; }));
        EXPECT_TRUE(d.Reconnect().Redialling());
        EXPECT_EQ(d.Reconnect().Keeper().GetState(), State::Dialing);
        const int ticksBefore = ticks;
        EXPECT_TRUE(test::ProcessUntil([&] { return ticks > ticksBefore + 2; }));
        Command(d, kIdTrayShowWindow);
        EXPECT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        const int paintsBefore = paints;
        d.update();
        EXPECT_TRUE(test::ProcessUntil([&] { return paints > paintsBefore; }));
        EXPECT_TRUE(d.Reconnect().Redialling());

        const std::size_t deactivations = mock_->Events("deactivate").size();
        Command(d, kIdTrayDisconnect);
        EXPECT_FALSE(d.Reconnect().Redialling());
        EXPECT_FALSE(d.Connected());
        EXPECT_FALSE(d.Dialer().IsConnected());
        EXPECT_EQ(d.Reconnect().Keeper().GetState(), State::Idle);
        EXPECT_GT(mock_->Events("deactivate").size(), deactivations);
        test::Settle(std::chrono::milliseconds(200));
        EXPECT_EQ(Gateways().size(), 2u);
        EXPECT_TRUE(boxes.empty());
    });
}

// No try is left: the window comes back from the tray in its disconnected state and shows
// why the last try failed.
TEST_F(MainWindowReconnect, GivingUpShowsTheWindowTheDisconnectedStateAndTheLastFailure)
{
    options.reconnect.timeSpeed = 100;  // the plan's 151 s of waits in 1.5 s
    RunConnected([&](CTunrelDlg& d) {
        ASSERT_EQ(mock_->FailNextActivations(20, 0), "");
        boxes.clear();
        watches.Send(WatchEventKind::VpnDown, 3);
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.Connected(); }));
        const std::size_t tries = Gateways().size() - 1;
        EXPECT_GE(tries, 2u);
        EXPECT_LE(tries, 10u);
        for (const std::string& gateway : Gateways()) EXPECT_EQ(gateway, "127.0.0.21");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, common::MessageIcon::Error);
        EXPECT_NE(boxes[0].text.find(net::DialErrorMessage(platform::kRasErrorVpnFailed)),
                  std::string::npos)
            << boxes[0].text;
        EXPECT_EQ(Status(d), std::string(common::kDisconnectedStatus));
        EXPECT_TRUE(d.isVisible() && !d.isMinimized());
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        EXPECT_FALSE(d.Dialer().IsConnected());
        EXPECT_EQ(watches.Calls().back(), "end");
    });
}

// AutoReconnect=0: the drop leaves the window disconnected and back from the tray, no box.
TEST_F(MainWindowReconnect, AutoReconnectOffEndsInTheDisconnectedState)
{
    ASSERT_TRUE(
        service::WriteSettingText(service::kInformationSection, session::kAutoReconnectKey, "0"));
    RunConnected([&](CTunrelDlg& d) {
        watches.Send(WatchEventKind::VpnDown, 3);
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.Connected(); }));
        EXPECT_EQ(Status(d), std::string(common::kDisconnectedStatus));
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_TRUE(d.isVisible() && !d.isMinimized());
        test::Settle(std::chrono::milliseconds(100));
        EXPECT_EQ(Gateways().size(), 1u);
        EXPECT_TRUE(boxes.empty());
    });
}

// The real watch on the test's bus: NetworkManager's own drop signal starts the tries.
TEST_F(MainWindowReconnect, TheSystemWatchNoticesNetworkManagersDrop)
{
    options.reconnect.watch = nullptr;
    RunConnected([&](CTunrelDlg& d) {
        ASSERT_EQ(d.Reconnect().Keeper().GetState(), State::Up);
        ASSERT_EQ(mock_->DropVpn("/", 3), "");
        ASSERT_TRUE(test::ProcessUntil([&] { return Status(d) == "已重新连接"; }));
        EXPECT_EQ(Gateways(), (std::vector<std::string>{"127.0.0.21", "127.0.0.21"}));
        // The disconnect button's hang-up of the new connection is no drop: once NetworkManager
        // has ended it, no further activation follows.
        const std::size_t deactivations = mock_->Events("deactivate").size();
        Click(d, kIdcButtonDisconn);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(d.Reconnect().Keeper().GetState(), State::Idle);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return mock_->Events("deactivate").size() > deactivations; }));
        test::Settle(std::chrono::milliseconds(200));
        EXPECT_EQ(Gateways().size(), 2u);
    });
}

// SIGTERM ends the program as its close does: the window's run ends, the watch is told and
// the connection is hung up with the window.
TEST_F(MainWindowReconnect, SigtermEndsTheWindowHungUp)
{
    app::QuitOnStopSignals();
    RunConnected([&](CTunrelDlg&) {
        std::raise(SIGTERM);
        ASSERT_TRUE(test::ProcessUntil([] { return framework::QuitRequested(); }));
    });
    const auto calls = watches.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "expect-hang-up");
    EXPECT_EQ(calls.back(), "end");
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    EXPECT_EQ(Gateways().size(), 1u);
    framework::ResetQuitRequest();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace ombrix::windows
