// Opens the server list or the game list, the program's own windows, with the shipped skin on a
// real X display, drives them with real pointer and keyboard input (xdotool) and saves a
// screenshot:
//   ombrix-list-showcase --skin server-list|server-list-refresh|game-list --data DATA_FOLDER
//                        --out FILE.png
// server-list: a catalogue of sample lines with the last line, one row clicked.
// server-list-refresh: the same while a refresh runs, with its progress shown (the probe is a
// stand-in that holds its second batch until the picture is taken).
// game-list: the games of data/glist.txt, "w" typed into the search box.
// Exit code 0 when every step happened, 1 otherwise.

#include "core/catalog/game_table.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/text/text_codec.h"
#include "event_loop_wait.h"
#include "gui/framework/list_box_widget.h"
#include "gui/windows/game_list_dialog.h"
#include "gui/windows/server_list_dialog.h"
#include "showcase_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace resources = ombrix::resources;
using ombrix::test::Backdrop;
using ombrix::test::ProcessUntil;
using ombrix::test::Settle;
using ombrix::test::Step;
using ombrix::test::Xdotool;
using ombrix::windows::CDailogIPList;
using ombrix::windows::CGameList;

// Coordinates are global screen pixels, because xdotool moves the real pointer and knows nothing
// of widgets. The && skips the click when the move failed, so a press never lands wherever the
// pointer happened to be.
bool ClickAt(const QPoint& global)
{
    return Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())}) &&
           Xdotool({"click", "1"});
}

// The games of the plain game file: notes dropped, lines joined, as the build packs glist.dat.
ombrix::catalog::GameList ShippedGames(const std::string& dataFolder)
{
    // The file name is appended as it is, so dataFolder has to end with a slash. A file that
    // cannot be opened yields no lines and so an empty text.
    std::ifstream in(dataFolder + "glist.txt");
    std::string line;
    std::string text;
    // getline drops the line break and nothing replaces it, so entries have to bring their own
    // separators. Only a '#' in the first column marks a note.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') text += line;
    return ombrix::catalog::ParseGameText(ombrix::platform::Utf8ToAnsi(text));
}

void UseSampleCatalogue(ombrix::session::ClientState& state)
{
    ombrix::catalog::ServerList servers = {
        {"上海电信 BGP-03", "10.8.0.3", "1,2", "3,19", 18},
        {"广州联通 02", "10.8.0.7", "1,2", "3,19", 27},
        {"杭州电信 VIP-01", "10.8.0.9", "1,2", "19", 31},
        {"北京移动 01", "10.8.0.12", "1,2", "3,19", 250},
        {"成都电信 05", "10.8.0.15", "2", "3,19", 64},
        {"香港 CN2 01", "10.8.0.21", "1,2", "19", 1000},
        {"东京 IIJ 02", "10.8.0.25", "1", "19", 88},
    };
    ombrix::catalog::AddressList addresses;
    // Fills the address table from the same records, so both tables agree. This has to come before
    // SetTables, which is handed servers by move.
    for (const auto& record : servers)
        ombrix::catalog::MergeAddress(addresses, record.address, record.rtt);
    state.Catalogue().SetTables(std::move(servers), std::move(addresses));
    state.Catalogue().SetState(ombrix::catalog::kNetCheckComplete);
    // Address and name match the second sample line.
    state.lastLine = {"10.8.0.7", "广州联通 02"};
}

// Holds the second batch of the stand-in probe until it is opened.
class Gate
{
public:
    // The gate never closes again: a Wait that starts after Open returns at once.
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and an Open that came before the wait.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The position leaves room at the left and top for the 36 pixel margin Save adds. show() only asks
// for the window, so success means its native window exists and the display has exposed it.
bool ShowAt(QDialog& dialog)
{
    dialog.move(QPoint(120, 90));
    dialog.show();
    dialog.activateWindow();
    return ProcessUntil(
        [&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); });
}

bool Save(QApplication& app, QWidget& dialog, const QString& out)
{
    Settle();
    // Window 0 is the whole screen, so the picture holds the window frame and what lies around it,
    // which rendering the widget alone would not give.
    const QPixmap screen = app.primaryScreen()->grabWindow(0);
    // The margin is clipped to the screen, so a window near an edge gives a smaller picture.
    const QRect area = dialog.frameGeometry().adjusted(-36, -36, 36, 36) & screen.rect();
    return screen.copy(area).save(out);
}

// The state, gate and worker list are declared before the dialog and so outlive it; the callbacks
// hold them by reference.
int ServerList(QApplication& app, bool refresh, const QString& out)
{
    ombrix::session::ClientState state;
    UseSampleCatalogue(state);
    Gate gate;
    std::vector<std::thread> workers;  // the refresh's, then the burst's
    int batches = 0;
    ombrix::windows::ServerListOptions options;
    options.probe = [&](const std::vector<std::string>& hosts) {
        // The first batch returns at once and gives the progress something to show; later ones
        // block until the gate opens.
        if (++batches > 1) gate.Wait();
        return std::vector<int>(hosts.size(), 40);
    };
    // The burst after the refresh: every line answers every request.
    options.burst = [](const std::vector<std::string>& hosts) {
        ombrix::net::BurstFigures figures;
        figures.sent = figures.received = 10;
        figures.minimum = figures.mean = figures.maximum = 40.0;
        figures.jitter = 0.0;
        return std::vector<std::optional<ombrix::net::BurstFigures>>(hosts.size(), figures);
    };
    options.startWorker = [&](std::function<void()> body) {
        workers.emplace_back(std::move(body));
    };
    // The second batch needs more addresses than one batch holds.
    if (refresh) {
        // A copy is extended and then stored as a whole. Seven samples and six spares make 13
        // lines, so after a first batch of eight, five are still waiting.
        auto servers = state.Catalogue().Servers();
        for (int i = 0; i < 6; ++i)
            servers.push_back({"备用线路 " + std::to_string(i + 1),
                               "10.9.0." + std::to_string(i + 1), "1,2", "3,19", 90 + i});
        ombrix::catalog::AddressList addresses = state.Catalogue().Addresses();
        for (int i = 0; i < 6; ++i)
            ombrix::catalog::MergeAddress(addresses, "10.9.0." + std::to_string(i + 1), 90 + i);
        state.Catalogue().SetTables(std::move(servers), std::move(addresses));
    }

    CDailogIPList dialog(state, 3, 2, "普通会员", options);
    dialog.Create();
    // Later steps are added with &=, which does not short-circuit: after a failure the rest still
    // run, so the gate is opened and the workers are joined.
    bool ok = Step(ShowAt(dialog), "window shown");
    auto* list = dialog.GetDlgItemAs<QTreeWidget>(resources::kIdcListServers);
    // The third row; its rectangle is relative to the viewport, which is why the viewport maps it
    // to the screen.
    const QRect row = list->visualItemRect(list->topLevelItem(2));
    ok &= Step(ClickAt(list->viewport()->mapToGlobal(row.center())), "pointer input");
    // The click comes back through the display server, so the selection changes only once the
    // event loop has handled it.
    ok &= Step(ProcessUntil([&] { return list->currentItem() == list->topLevelItem(2); }),
               "row selected");
    if (refresh) {
        QWidget* button = dialog.GetDlgItem(resources::kIdcButtonFlush);
        ok &= Step(ClickAt(button->mapToGlobal(button->rect().center())), "refresh pressed");
        auto* status = dialog.GetDlgItemAs<QLineEdit>(resources::kIdcEditRefreshStatus);
        // "8/" appears when the first batch is counted, while the second is held at the gate.
        ok &= Step(ProcessUntil([&] { return status->text().contains(QStringLiteral("8/")); }),
                   "progress shown");
    }
    ok &= Step(Save(app, dialog, out), "screenshot saved");
    // Opened whatever failed before, since a worker still waiting would block the join below for
    // good.
    gate.Open();
    // The event loop has to keep turning while the refresh finishes. The burst follows it, so it
    // is awaited second.
    if (refresh) ok &= Step(ProcessUntil([&] { return !dialog.RefreshRunning(); }), "refreshed");
    if (refresh) ok &= Step(ProcessUntil([&] { return !dialog.BurstRunning(); }), "burst");
    // Destroying a thread that was not joined would terminate the process.
    for (std::thread& worker : workers) worker.join();
    return ok ? 0 : 1;
}

int GameList(QApplication& app, const std::string& data, const QString& out)
{
    ombrix::session::ClientState state;
    state.games = ShippedGames(data);
    state.gamesLoaded = !state.games.empty();
    CGameList dialog(state);
    dialog.Create();
    bool ok = Step(state.gamesLoaded, "games read");
    ok &= Step(ShowAt(dialog), "window shown");
    QWidget* edit = dialog.GetDlgItem(resources::kIdcEditSearch);
    ok &= Step(ClickAt(edit->mapToGlobal(edit->rect().center())), "pointer input");
    // Keys go to whatever has the focus, so the click on the search box has to come first.
    ok &= Step(Xdotool({"type", "w"}), "typed");
    auto* list = dialog.GetDlgItemAs<ombrix::framework::ListBoxWidget>(resources::kIdcListGames);
    ok &= Step(ProcessUntil([&] { return list->count() > 0; }), "games listed");
    ok &= Step(Save(app, dialog, out), "screenshot saved");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString window;
    QString data;
    QString out;
    const QStringList args = app.arguments();
    // Arguments are read in pairs: a last option without a value is ignored, an unknown one is
    // skipped with its value, and a repeated one takes the later value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--skin")) window = args[i + 1];
        if (args[i] == QLatin1String("--data")) data = args[i + 1];
        if (args[i] == QLatin1String("--out")) out = args[i + 1];
    }
    if (data.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: ombrix-list-showcase --skin NAME --data DIR --out FILE\n");
        return 2;
    }
    // Set before a window is created, so that it finds its files in the data folder.
    ombrix::common::SetAppFolder(data.toStdString());

    // Lives until main returns, so it is still there when the screenshot is taken.
    Backdrop backdrop(app.primaryScreen()->geometry());

    if (window == QLatin1String("server-list")) return ServerList(app, false, out);
    if (window == QLatin1String("server-list-refresh")) return ServerList(app, true, out);
    if (window == QLatin1String("game-list")) return GameList(app, data.toStdString(), out);
    std::fprintf(stderr, "unknown window: %s\n", window.toStdString().c_str());
    // Wrong usage and an unknown window name both give 2, which keeps them apart from a failed
    // step's 1.
    return 2;
}
