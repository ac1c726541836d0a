// The news pane's host and its program ombrix-news. Offscreen (suites NewsPaneHost and
// NewsProgram) the host shows the link without starting anything, and the program says it is
// unavailable. Under Xvfb (suites ending in OnX, run by under_xvfb.sh) the host takes in the
// real program's window, which shows a page of 127.0.0.1; destroying the host ends the program
// and the engine's processes; a program that fails leaves the link.

#include "gui/windows/news_pane_host.h"

#include "core/common/app_paths.h"
#include "gui/windows/news_link_pane.h"
#include "gui_test_support.h"
#include "support/local_http_server.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ombrix::windows {
namespace {

using State = NewsPaneHost::State;

const QRect kPlace(7, 161, 143, 139);
// The news page's background, looked for on the screen.
const QColor kPageColour(0x12, 0xc4, 0x56);

// Under the sanitizers the program and the engine start slowly: the waits are generous, and
// none of them is what a test asserts.
constexpr std::chrono::milliseconds kLongWait = std::chrono::minutes(2);

enum class ProcessState
{
    Gone,    // no such process: ended and reaped
    Zombie,  // ended, not reaped
    Running
};

ProcessState StateOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return ProcessState::Gone;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return ProcessState::Gone;
    return stat[close + 2] == 'Z' ? ProcessState::Zombie : ProcessState::Running;
}

qint64 ParentOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 0;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    qint64 parent = 0;
    fields >> state >> parent;
    return parent;
}

// The process and all its descendants that exist now.
std::set<qint64> ProcessTree(qint64 root)
{
    std::set<qint64> tree{root};
    bool grown = true;
    for (int pass = 0; grown && pass < 16; ++pass) {
        grown = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const qint64 pid = std::stoll(name);
            if (!tree.count(pid) && tree.count(ParentOf(pid))) grown = tree.insert(pid).second;
        }
    }
    return tree;
}

// Processes of the set that still run (zombies of other parents count as ended).
int Running(const std::set<qint64>& pids)
{
    int running = 0;
    for (qint64 pid : pids) running += StateOf(pid) == ProcessState::Running;
    return running;
}

// Output of a helper program (xwininfo), or empty when it failed.
QString Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString HexId(WId id)
{
    return QStringLiteral("0x%1").arg(static_cast<qulonglong>(id), 0, 16);
}

bool NearColour(const QColor& seen, const QColor& wanted)
{
    return std::abs(seen.red() - wanted.red()) <= 3 &&
           std::abs(seen.green() - wanted.green()) <= 3 &&
           std::abs(seen.blue() - wanted.blue()) <= 3;
}

// The colour at the middle of a widget as the screen shows it.
QColor ScreenColourAt(QWidget* widget)
{
    const QPoint middle = widget->mapToGlobal(widget->rect().center());
    const QPixmap shot = widget->screen()->grabWindow(0, middle.x(), middle.y(), 1, 1);
    return shot.isNull() ? QColor() : shot.toImage().pixelColor(0, 0);
}

// The states a host goes through, as its signal reports them.
struct StateRecord
{
    explicit StateRecord(NewsPaneHost* host)
    {
        QObject::connect(host, &NewsPaneHost::stateChanged,
                         [this](State state) { states.push_back(state); });
    }
    std::vector<State> states;
};

// ---- offscreen ----------------------------------------------------------------------------

// Without X no window can be taken in: the link is there at once, and the program is not
// started.
TEST(NewsPaneHost, OffscreenShowsTheLinkWithoutStartingTheProgram)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "offscreen only";
    test::TempDir dir;
    const std::string started = dir.File("started");
    const auto program = dir.Write("program", "#!/bin/sh\necho started >'" + started + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    QWidget window;
    window.resize(400, 400);
    window.show();
    NewsPaneHost host(&window, kPlace, "http://127.0.0.1:9/rssnew.html",
                      {program.string(), std::chrono::milliseconds(200)});
    EXPECT_EQ(host.CurrentState(), State::Link);
    ASSERT_NE(host.LinkPane(), nullptr);
    EXPECT_EQ(host.LinkPane()->Url(), "http://127.0.0.1:9/rssnew.html");
    EXPECT_EQ(host.Url(), "http://127.0.0.1:9/rssnew.html");
    EXPECT_EQ(host.parentWidget(), &window);
    EXPECT_EQ(host.geometry(), kPlace);
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(host.LinkPane()->isVisible());
    EXPECT_EQ(host.EmbeddedWindow(), nullptr);
    EXPECT_EQ(host.ProcessId(), 0);
    // Long enough for a started program to have written its mark.
    test::Settle(std::chrono::milliseconds(500));
    EXPECT_FALSE(std::filesystem::exists(started));
}

// The program itself where it cannot show a window that another program takes in.
TEST(NewsProgram, SaysUnavailableWithoutXAndStopsAtAWrongCommandLine)
{
    const struct
    {
        const char* what;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> environment;  // empty value: removed
        int exitCode;
        QByteArray output;
    } cases[] = {
        {"offscreen",
         {QStringLiteral("http://127.0.0.1:9/rssnew.html")},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         0,
         "unavailable\n"},
        {"no display",
         {QStringLiteral("http://127.0.0.1:9/rssnew.html")},
         {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         0,
         "unavailable\n"},
        {"no address", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, 2, ""},
        {"an option",
         {QStringLiteral("--no-such-option")},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         2,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : c.environment) {
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OMBRIX_NEWS_EXE), c.arguments);
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_EQ(program.readAllStandardOutput(), c.output);
    }
}

// ---- under X ------------------------------------------------------------------------------

// A shown top-level window standing in for the main window, and the news page on 127.0.0.1.
class NewsPaneHostOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X: run by gui_windows_news_host_x under Xvfb";
        server_.server().Get("/rssnew.html", [this](const httplib::Request&,
                                                    httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                ++requests_;
            }
            res.set_content("<html><body style=\"margin:0;background:#12c456\">news</body></html>",
                            "text/html; charset=utf-8");
        });
        ASSERT_TRUE(server_.Start());
        window_.setWindowTitle(QStringLiteral("news pane host test"));
        window_.resize(400, 400);
        window_.show();
        ASSERT_TRUE(test::ProcessUntil(
            [&] { return window_.windowHandle() && window_.windowHandle()->isExposed(); }));
    }

    std::string NewsUrl() const { return server_.Url("/rssnew.html"); }
    int Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A host with the real program, waited for until its window is in.
    std::unique_ptr<NewsPaneHost> EmbeddedHost()
    {
        auto host = std::make_unique<NewsPaneHost>(
            &window_, kPlace, NewsUrl(),
            NewsPaneHostOptions{OMBRIX_NEWS_EXE, std::chrono::minutes(2)});
        test::ProcessUntil([&] { return host->CurrentState() != State::Starting; }, kLongWait);
        return host;
    }

    // Whether the X window is in the main window's tree of windows now.
    bool InMainWindowTree(WId id) const
    {
        const QString tree =
            Output(QStringLiteral("xwininfo"),
                   {QStringLiteral("-tree"), QStringLiteral("-id"), HexId(window_.winId())});
        return tree.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(HexId(id))));
    }

    QWidget window_;

private:
    test::LocalHttpServer server_;
    std::mutex mutex_;
    int requests_ = 0;
};

TEST_F(NewsPaneHostOnX, TakesInTheProgramsWindowWhichShowsTheNewsPage)
{
    auto host = EmbeddedHost();
    ASSERT_EQ(host->CurrentState(), State::Embedded);
    EXPECT_EQ(host->LinkPane(), nullptr);
    EXPECT_EQ(host->geometry(), kPlace);
    QWindow* embedded = host->EmbeddedWindow();
    ASSERT_NE(embedded, nullptr);
    const WId id = embedded->winId();
    EXPECT_NE(StateOf(host->ProcessId()), ProcessState::Gone);

    // The window of the other process is a descendant of the main window.
    EXPECT_TRUE(InMainWindowTree(id))
        << HexId(id).toStdString() << " is not below " << HexId(window_.winId()).toStdString();

    // The page is asked for once and shows where the pane is, at the pane's size.
    EXPECT_TRUE(test::ProcessUntil([&] { return Requests() > 0; }, kLongWait));
    EXPECT_TRUE(test::ProcessUntil(
        [&] { return NearColour(ScreenColourAt(host.get()), kPageColour); }, kLongWait))
        << ScreenColourAt(host.get()).name().toStdString();
    const QString info = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), HexId(id)});
    EXPECT_TRUE(info.contains(QStringLiteral("Width: %1\n").arg(kPlace.width())))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Height: %1\n").arg(kPlace.height())))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Map State: IsViewable"))) << info.toStdString();
    EXPECT_TRUE(InMainWindowTree(id));
    EXPECT_EQ(Requests(), 1);
}

// The main window destroys its pane when it is minimised or hidden: the program ends, and the
// engine's processes with it, without a zombie; its window leaves the main window.
TEST_F(NewsPaneHostOnX, DestroyingTheHostEndsTheProgramAndTheEngine)
{
    auto host = EmbeddedHost();
    ASSERT_EQ(host->CurrentState(), State::Embedded);
    ASSERT_TRUE(test::ProcessUntil([&] { return Requests() > 0; }, kLongWait));
    const qint64 pid = host->ProcessId();
    const WId id = host->EmbeddedWindow()->winId();
    // The engine's helper processes have started by the time the page is asked for.
    const std::set<qint64> tree = ProcessTree(pid);
    EXPECT_GT(tree.size(), 1u) << "no engine processes below the program";

    host.reset();
    EXPECT_TRUE(test::ProcessUntil([&] { return !InMainWindowTree(id); }))
        << "the program's window stayed in the main window";
    EXPECT_TRUE(test::ProcessUntil([&] { return StateOf(pid) == ProcessState::Gone; }, kLongWait))
        << "the program is still there (zombie: " << (StateOf(pid) == ProcessState::Zombie) << ")";
    EXPECT_TRUE(test::ProcessUntil([&] { return Running(tree) == 0; }, kLongWait))
        << Running(tree) << " of " << tree.size() << " processes still run";
}

// Programs that do not name a window, or end: the host shows the link and leaves no process.
TEST_F(NewsPaneHostOnX, ShowsTheLinkWhenTheProgramFails)
{
    test::TempDir dir;
    const std::string pidFile = dir.File("pid");
    const std::string header = "#!/bin/sh\necho $$ >'" + pidFile + "'\n";
    const struct
    {
        const char* what;
        std::string script;  // empty: no program at all
        std::chrono::milliseconds windowWait;
    } cases[] = {
        {"says unavailable", header + "echo unavailable\n", std::chrono::minutes(2)},
        {"says unavailable and stays", header + "echo unavailable\nexec cat >/dev/null\n",
         std::chrono::minutes(2)},
        {"ends", header + "exit 3\n", std::chrono::minutes(2)},
        {"ends without a newline", header + "printf 'window 0x1234'\n", std::chrono::minutes(2)},
        {"crashes", header + "kill -SEGV $$\n", std::chrono::minutes(2)},
        {"names no window in time", header + "echo 'window 0xzz'\nexec cat >/dev/null\n",
         std::chrono::milliseconds(300)},
        {"is missing", "", std::chrono::minutes(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(pidFile);
        std::string program = dir.File("missing");
        if (!c.script.empty()) {
            program = dir.Write("program", c.script).string();
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        NewsPaneHost host(&window_, kPlace, NewsUrl(), {program, c.windowWait});
        StateRecord record(&host);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return host.CurrentState() == State::Link; }, kLongWait));
        EXPECT_EQ(record.states, std::vector<State>{State::Link});
        ASSERT_NE(host.LinkPane(), nullptr);
        EXPECT_EQ(host.LinkPane()->Url(), NewsUrl());
        EXPECT_TRUE(host.LinkPane()->isVisible());
        EXPECT_EQ(host.LinkPane()->geometry(), host.rect());
        EXPECT_EQ(host.EmbeddedWindow(), nullptr);
        EXPECT_EQ(host.ProcessId(), 0);
        if (!c.script.empty()) {
            const qint64 pid = std::stoll(test::ReadFileBytes(pidFile));
            EXPECT_TRUE(
                test::ProcessUntil([&] { return StateOf(pid) == ProcessState::Gone; }, kLongWait));
        }
    }
    EXPECT_EQ(Requests(), 0);
}

// Without a program named, the host starts ombrix-news of the installed folder (the folder of
// the program file), never the one of a per-user folder that stands in as AppFolder.
TEST_F(NewsPaneHostOnX, StartsTheInstalledProgramOnly)
{
    const test::ScopedProcessSettings restored;
    test::TempDir installed;
    test::TempDir perUser;
    for (const test::TempDir* dir : {&installed, &perUser}) {
        const auto program =
            dir->Write("ombrix-news", "#!/bin/sh\necho ran >'" + dir->File("ran") + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    common::SetAppPath(installed.File("ombrix"));
    common::SetAppFolder(perUser.folder());

    NewsPaneHost host(&window_, kPlace, NewsUrl());
    ASSERT_TRUE(test::ProcessUntil([&] { return host.CurrentState() == State::Link; }, kLongWait));
    EXPECT_EQ(installed.Read("ran"), "ran\n");
    EXPECT_FALSE(std::filesystem::exists(perUser.File("ran")));
}

// The real program breaking down after its window is in: the link takes the window's place.
TEST_F(NewsPaneHostOnX, ShowsTheLinkWhenTheEmbeddedProgramIsKilled)
{
    auto host = EmbeddedHost();
    ASSERT_EQ(host->CurrentState(), State::Embedded);
    StateRecord record(host.get());
    const qint64 pid = host->ProcessId();
    const WId id = host->EmbeddedWindow()->winId();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(test::ProcessUntil([&] { return host->CurrentState() == State::Link; }, kLongWait));
    EXPECT_EQ(record.states, std::vector<State>{State::Link});
    ASSERT_NE(host->LinkPane(), nullptr);
    EXPECT_TRUE(host->LinkPane()->isVisible());
    EXPECT_EQ(host->EmbeddedWindow(), nullptr);
    EXPECT_TRUE(test::ProcessUntil([&] { return StateOf(pid) == ProcessState::Gone; }, kLongWait));
    EXPECT_TRUE(test::ProcessUntil([&] { return !InMainWindowTree(id); }));
}

// The program alone: it names a window of its own that is not shown, and ends when its input
// ends or on SIGTERM, its engine's processes with it.
TEST(NewsProgramOnX, NamesItsWindowAndEndsWhenTold)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X: run by gui_windows_news_host_x under Xvfb";
    const struct
    {
        const char* what;
        bool show;
        std::function<void(QProcess&)> end;
    } cases[] = {
        {"input ends before show", false, [](QProcess& p) { p.closeWriteChannel(); }},
        {"input ends after show", true, [](QProcess& p) { p.closeWriteChannel(); }},
        {"SIGTERM after show", true, [](QProcess& p) { p.terminate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Nothing is loaded from this address: the port is closed.
        program.start(QStringLiteral(OMBRIX_NEWS_EXE), {QStringLiteral("http://127.0.0.1:9/")});
        ASSERT_TRUE(test::ProcessUntil(
            [&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
            kLongWait));
        const QString line = QString::fromLatin1(program.readLine());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^window (0x[0-9a-f]+)\n$")).match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QString id = match.captured(1);
        const QString info = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        EXPECT_TRUE(info.contains(QStringLiteral("Map State: IsUnMapped"))) << info.toStdString();
        if (c.show) {
            program.write("show\n");
            EXPECT_TRUE(test::ProcessUntil(
                [&] {
                    return Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                        .contains(QStringLiteral("Map State: IsViewable"));
                },
                kLongWait));
        }
        const std::set<qint64> tree = ProcessTree(program.processId());
        c.end(program);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return program.state() == QProcess::NotRunning; }, kLongWait));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(test::ProcessUntil([&] { return Running(tree) == 0; }, kLongWait))
            << Running(tree) << " of " << tree.size() << " processes still run";
    }
}

}  // namespace
}  // namespace ombrix::windows
