#pragma once
// The main window's test fixtures: the program's files in folders of the test's own, the
// signed-in account with its catalogue, the start-up workers with a lookup that answers at
// once and message boxes recorded instead of shown (MainWindowBase); the window's own seams
// (news panes, the desktop shortcut, address renewals) counted (MainWindow); and its dials
// going to the scripted NetworkManager on a bus of the test's own (MainWindowDial).

#include "gui/windows/main_window.h"

#include "core/catalog/line_address.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/session/client_state.h"
#include "gui/framework/message_numbers.h"
#include "gui_test_support.h"
#include "support/message_box_recorder.h"
#include "support/process_settings.h"
#include "support/scripted_line.h"
#include "support/temp_dir.h"

#include "dialer_peers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrix::windows {

inline constexpr int kLeftOpen = 99;  // the test ended the window
// The lines below are loopback addresses, as a service on loopback may offer.
inline constexpr catalog::LineAddressRules kLoopbackLines{true};

// `count` lines 线路0, 线路1, ... on 127.0.0.20 and up, with round trips of 20 ms and up.
inline catalog::ServerList Lines(int count, const std::string& tiers = "1,19,20")
{
    catalog::ServerList servers;
    for (int i = 0; i < count; ++i)
        servers.push_back(
            {"线路" + std::to_string(i), "127.0.0." + std::to_string(20 + i), "1", tiers, 20 + i});
    return servers;
}

inline std::vector<std::string> Items(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

class MainWindowBase : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        oldDirectory = test::EnterMainWindowFolders(OMBRIX_PROGRAM_DIR, app, work);
        options.startup.lookUp = [](std::string_view) { return std::string("203.0.113.7"); };
        options.startup.progressSteps = 3;
        options.startup.progressStep = std::chrono::milliseconds(1);
        state.login = {"gamer", "secret", "2099-12-31", "100", "游戏加速包", 19, 1, 0, 0};
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    }
    void TearDown() override
    {
        mock_ = nullptr;
        peers_.reset();
        std::filesystem::current_path(oldDirectory);
    }

    // The scripted NetworkManager on a private system bus, for the window's dials; skips the
    // test where the machine cannot run it.
    void StartNetworkManager()
    {
        peers_ = std::make_unique<test::MockNetworkManagerOnBus>();
        if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
        ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
        mock_ = &peers_->nm();
    }
    // The catalogue's tables as the login's catalogue work leaves them.
    void SetLines(const catalog::ServerList& servers)
    {
        catalog::AddressList addresses;
        for (const catalog::ServerRecord& s : servers) addresses.push_back({s.address, s.rtt});
        state.Catalogue().SetTables(servers, addresses);
    }
    // The window run modally with `steps` (test::RunModal); left open, it ends with kLeftOpen.
    static int Run(CTunrelDlg& dialog, const std::function<void(CTunrelDlg&)>& steps)
    {
        return test::RunModal(dialog, steps, kLeftOpen);
    }
    static void Click(CTunrelDlg& d, int id) { d.GetDlgItemAs<QAbstractButton>(id)->click(); }
    // A command of a menu (the tray's, say).
    static void Command(CTunrelDlg& d, int id)
    {
        d.SendMessage(framework::kWmCommand,
                      framework::MakeCommandParam(id, framework::Notification::Clicked));
    }
    static std::string Status(CTunrelDlg& d)
    {
        return d.GetDlgItemText(resources::kIdcStaticStatus);
    }
    bool WaitReady() const
    {
        return test::ProcessUntil(
            [this] { return state.lineChoice == session::LineChoice::FromList; });
    }

    test::TempDir app;
    test::TempDir work;
    std::filesystem::path oldDirectory;
    // Where a line monitor configured by the test sent its requests (declared before the state,
    // which holds the monitor).
    std::mutex probeMutex;
    std::vector<std::string> probed;
    session::ClientState state;
    MainWindowOptions options;
    test::MessageBoxRecorder recorder;
    std::vector<framework::ShownBox>& boxes = recorder.boxes;
    std::unique_ptr<test::MockNetworkManagerOnBus> peers_;
    test::MockNetworkManager* mock_ = nullptr;  // peers_'s
};

class MainWindow : public MainWindowBase
{
protected:
    void SetUp() override
    {
        MainWindowBase::SetUp();
        recorder.answer = common::MessageAnswer::No;
        options.createNewsPane = [this](QWidget* parent, const QRect& area) {
            auto* pane = new QWidget(parent);
            pane->setGeometry(area);
            livePanes.insert(pane);
            ++panesMade;
            QObject::connect(pane, &QObject::destroyed, [this, pane] { livePanes.erase(pane); });
            return pane;
        };
        options.createShortcut = [this] { ++shortcuts; };
        // The server list's burst measures nothing here.
        options.serverList.burst = [](const std::vector<std::string>& hosts) {
            return std::vector<std::optional<net::BurstFigures>>(hosts.size());
        };
        options.renewAddresses = [this] { ++renewals; };
        SetLines(Lines(8));
    }

    // Acts on the next dialog of that class once it is on screen (the dialog a click opens).
    template <class Dialog>
    void OnNextDialog(QWidget& owner, std::function<void(Dialog&)> act)
    {
        poll = [this, &owner, act = std::move(act)] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
            QTimer::singleShot(5, &owner, poll);
        };
        QTimer::singleShot(0, &owner, poll);
    }
    static QComboBox* Box(CTunrelDlg& d, int id) { return d.GetDlgItemAs<QComboBox>(id); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const framework::ShownBox& box : boxes) texts.push_back(box.text);
        return texts;
    }

    std::set<QObject*> livePanes;
    int panesMade = 0;
    int shortcuts = 0;
    int renewals = 0;
    std::function<void()> poll;
};

// The line's address chooses the dial's outcome (127.0.0.14 fails, the others come up).
class MainWindowDial : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        StartNetworkManager();
        // One tick at once, then none for the rest of the test: the texts come from the
        // ticks the test sends itself.
        options.elapsedInterval = std::chrono::hours(1);
        // The connected line answers from a script, a request a millisecond, a second apart
        // on the monitor's clock.
        test::ScriptMonitor(state.Monitor(), line_, std::chrono::milliseconds(1));
    }
    // Clicks the button and waits until the dial (or hang-up) it started has returned.
    static bool ClickAndWaitForTheDial(CTunrelDlg& d, int id)
    {
        Click(d, id);
        return test::ProcessUntil([&] { return !d.Dialing(); });
    }
    static void Tick(CTunrelDlg& d, std::uintptr_t seconds, std::intptr_t connection)
    {
        d.SendMessage(framework::kWmElapsedTick, seconds, connection);
    }
    std::string Gateway(std::size_t add) const
    {
        return mock_->Events("add").at(add)["settings"]["vpn"]["data"]["gateway"];
    }
    bool NeverDefault(std::size_t add) const
    {
        return mock_->Events("add").at(add)["settings"]["ipv4"]["never-default"];
    }

    std::size_t Samples() const { return state.Monitor().Series().Samples().size(); }
    static CLineChart* Chart(CTunrelDlg& d) { return d.ConnectedLine()->Chart(); }

    std::shared_ptr<test::ScriptedLine> line_ =
        std::make_shared<test::ScriptedLine>(test::TenRequestPattern());
};

}  // namespace ombrix::windows
