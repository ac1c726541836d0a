// The main window's line chart on a real X display, for chart_screenshot.sh: the main window
// as start-up makes it, its dial going to the scripted NetworkManager on a private bus, the
// line's monitor answered by a scripted line (round trips of about 25 ms with a congested
// stretch, a slow bump and lost requests) a second apart on its clock, so five minutes of
// samples are there at once. It connects, shows the window from the tray, saves it with the
// chart over the last 60 s, clicks "5 分钟" with real input (xdotool), saves it again,
// prints the tray icon's tooltip ("tooltip TEXT" on standard output), then disconnects and
// saves the window with the engine card back:
//   ombrix-chart-showcase --program PROGRAM_FOLDER --out OUT_FOLDER
// Writes OUT_FOLDER/main-window-line-chart-60s.png, -5min.png and -disconnected.png. Exit code 0
// when every step happened, 1 otherwise, 77 when the scripted NetworkManager cannot run.

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"
#include "dialer_peers.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/windows/main_window.h"
#include "gui_test_support.h"
#include "showcase_support.h"
#include "support/private_dbus.h"
#include "support/scripted_line.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace resources = ombrix::resources;
namespace session = ombrix::session;
namespace windows = ombrix::windows;
using ombrix::test::ProcessUntil;
using ombrix::test::Settle;
using ombrix::test::Step;
using ombrix::test::Xdotool;
using namespace std::chrono_literals;

bool MoveTo(const QPoint& global)
{
    return Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// The screen as `import -window root` reads it, cut to `area`.
bool SaveScreen(const QString& file, const QRect& area)
{
    const QString full = file + QStringLiteral(".full.png");
    if (QProcess::execute(QStringLiteral("import"), {"-window", "root", full}) != 0) return false;
    QImage screen(full);
    fs::remove(full.toStdString());
    return !screen.isNull() && screen.copy(area & screen.rect()).save(file);
}

// Five minutes of a line: about 25 ms, a congested stretch of a minute in the middle, a slow
// bump and scattered losses in the last minute, the newest request answered.
std::vector<std::optional<double>> LinePattern()
{
    std::vector<std::optional<double>> pattern;
    unsigned noise = 12345;
    for (int i = 0; i < 300; ++i) {
        noise = noise * 1103515245u + 12345u;
        double ms = 24.0 + 3.0 * std::sin(i / 9.0) + static_cast<double>((noise >> 16) % 50) / 10.0;
        if (i >= 110 && i < 170) ms += 70.0 * std::sin((i - 110) * 3.14159 / 60.0);
        if (i >= 262 && i < 274) ms += 28.0 * std::sin((i - 262) * 3.14159 / 12.0);
        const bool lost = i == 37 || i == 81 || (i >= 140 && i < 144) || i == 152 || i == 205 ||
                          i == 248 || i == 269 || i == 286;
        pattern.push_back(lost ? std::nullopt : std::optional<double>(ms));
    }
    return pattern;
}

void CopyProgramFiles(const fs::path& program, const fs::path& app, const fs::path& work)
{
    fs::copy(program / "setting.ini", app / "setting.ini");
    fs::copy(program / "image", app / "image", fs::copy_options::recursive);
    fs::copy(program / "glist.dat", work / "glist.dat");
    fs::copy(program / "rlist.dat", work / "rlist.dat");
}

ombrix::catalog::ServerList Lines()
{
    const char* names[] = {"电信上海一区", "联通北京二区", "移动广州三区", "电信成都四区"};
    ombrix::catalog::ServerList servers;
    for (int i = 0; i < 4; ++i)
        servers.push_back(
            {names[i], "127.0.0." + std::to_string(20 + i), "1", "1,19,20", 20 + 7 * i});
    return servers;
}

}  // namespace

int main(int argc, char** argv)
{
    QString program;
    QString out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString key = QString::fromLocal8Bit(argv[i]);
        if (key == QLatin1String("--program")) program = QString::fromLocal8Bit(argv[i + 1]);
        if (key == QLatin1String("--out")) out = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (program.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: ombrix-chart-showcase --program DIR --out DIR\n");
        return 2;
    }
    ombrix::test::PrivateSessionBus sessionBus;
    ombrix::test::PrivateSystemBus systemBus;
    if (!systemBus.problem().empty()) return Step(false, systemBus.problem().c_str()), 77;
    ombrix::test::MockNetworkManager mock;
    if (!mock.problem().empty()) return Step(false, mock.problem().c_str()), 77;

    QApplication app(argc, argv);
    ombrix::test::TempDir appFolder;
    ombrix::test::TempDir work;
    CopyProgramFiles(program.toStdString(), appFolder.path(), work.path());
    ombrix::common::SetAppFolder(appFolder.folder());
    fs::current_path(work.path());
    // The game of the last start, as user.dat keeps it.
    session::WriteUserFile(ombrix::platform::Utf8ToAnsi("英雄联盟;#;;"), work.path() / "user.dat");
    ombrix::framework::SetMessageBoxAnswerer(
        [](const ombrix::framework::ShownBox&) { return ombrix::common::MessageAnswer::Ok; });

    session::ClientState state;
    state.login = {"demo", "demo123", "2099-12-31", "100", "游戏加速包", 19, 1, 0, 0};
    ombrix::catalog::AddressList addresses;
    for (const auto& s : Lines()) addresses.push_back({s.address, s.rtt});
    state.Catalogue().SetTables(Lines(), addresses);
    state.Catalogue().SetState(ombrix::catalog::kNetCheckComplete);
    auto line =
        std::make_shared<ombrix::test::ScriptedLine>(LinePattern(), session::kMonitorSamples);
    ombrix::test::ScriptMonitor(state.Monitor(), line, 2ms);

    windows::MainWindowOptions options;
    options.startup.lookUp = [](std::string_view) { return std::string("203.0.113.7"); };
    options.createShortcut = [] {};
    options.renewAddresses = [] {};
    options.elapsedInterval = std::chrono::hours(1);  // the clock shows the line's five minutes
    options.serverList.burst = [](const std::vector<std::string>& hosts) {
        return std::vector<std::optional<ombrix::net::BurstFigures>>(hosts.size());
    };

    bool ok = true;
    windows::CTunrelDlg dialog(state, options);
    const auto command = [&dialog](int id) {
        dialog.SendMessage(
            ombrix::framework::kWmCommand,
            ombrix::framework::MakeCommandParam(id, ombrix::framework::Notification::Clicked));
    };
    const auto shown = [&dialog] {
        return ProcessUntil([&] { return dialog.isVisible() && !dialog.isMinimized(); });
    };
    const auto windowArea = [&dialog] { return dialog.frameGeometry(); };
    ombrix::test::RunModal(
        dialog,
        [&](windows::CTunrelDlg& d) {
            ok &= Step(
                ProcessUntil([&] { return state.lineChoice == session::LineChoice::FromList; }),
                "lines ready");
            d.GetDlgItemAs<QComboBox>(resources::kIdcComboLines)->setCurrentIndex(0);
            d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonConnect)->click();
            ProcessUntil([&] { return !d.Dialing(); });
            ok &= Step(d.Connected(), "connected");
            if (!ok) return;
            windows::CLineChart* chart = d.ConnectedLine()->Chart();
            ok &= Step(ProcessUntil([&] {
                           return state.Monitor().Series().Samples().size() ==
                                  session::kMonitorSamples;
                       }),
                       "five minutes of samples");
            command(resources::kIdTrayShowWindow);
            ok &= Step(shown() && chart->isVisible(), "window shown from the tray with the chart");
            d.SetDlgItemText(resources::kIdcEditElapsed, "00:05:00");
            Settle(1500ms);
            ok &= Step(SaveScreen(out + "/main-window-line-chart-60s.png", windowArea()),
                       "60 s saved");

            QPushButton* five = chart->SpanButton(windows::kChartFiveMinutes);
            ok &= Step(MoveTo(five->mapToGlobal(five->rect().center())) && Xdotool({"click", "1"}),
                       "click on 5 分钟");
            ok &= Step(ProcessUntil([&] { return chart->Span() == windows::kChartFiveMinutes; }),
                       "five minutes shown");
            MoveTo(d.mapToGlobal(QPoint(120, 560)));  // out of the buttons' way
            Settle(1500ms);
            ok &= Step(SaveScreen(out + "/main-window-line-chart-5min.png", windowArea()),
                       "5 min saved");

            // The tray icon's tooltip, with the figures of the connection.
            d.ConnectedLine()->RefreshToolTip();
            std::printf("tooltip %s\n", d.Tray().ToolTip().c_str());
            ok &= Step(d.Tray().ToolTip().find(" · 丢包 ") != std::string::npos,
                       "tooltip with figures");

            line->Close();
            command(resources::kIdTrayDisconnect);
            ok &= Step(!d.Connected() && chart->isHidden(), "disconnected, chart hidden");
            Settle(800ms);
            ok &= Step(SaveScreen(out + "/main-window-line-chart-disconnected.png", windowArea()),
                       "disconnected saved");
        },
        0);
    return ok ? 0 : 1;
}
