// ombrix-news: the main window's news pane in a process of its own, so that the browser engine
// never loads into the client.
//
//   ombrix-news URL
//
// It makes its pane's X window without showing it and prints "window 0x…" (the window's id) on
// standard output; the client then embeds that window in its own and writes "show", and the
// pane shows itself and loads URL. Where the engine cannot start, or there is no X display, it
// prints "unavailable" instead and ends with 0. The end of standard input ends it, so it never
// outlives the client, and so does SIGTERM. Trace lines (what the pane refused to open) go to
// standard error, which the client passes on as its own.

#include "command_line/option_parser.h"
#include "command_line/usage_text.h"
#include "core/common/trace.h"
#include "gui/news/browser_view.h"
#include "gui/news/news_pane.h"
#include "gui/news/web_engine_conditions.h"
#include "news_program/command_input.h"
#include "news_program/termination_signal.h"
#include "ombrix_version.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int Unavailable(const char* why)
{
    std::fprintf(stderr, "ombrix-news: %s\n", why);
    std::fputs("unavailable\n", stdout);
    std::fflush(stdout);
    return 0;
}

std::string UsageText()
{
    return ombrix::command_line::UsageLine("usage: ", "ombrix-news", {}, "URL") +
           "The news pane of ombrix, which starts it; not meant to be started by hand.\n";
}

// A usage error: the reason and the usage text on standard error, exit code 2.
int Usage(const std::string& reason)
{
    std::fprintf(stderr, "ombrix-news: %s\n%s", reason.c_str(), UsageText().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace ombrix::news;

    const auto line =
        ombrix::command_line::Parse(argc, argv, {ombrix::command_line::kAnswerOptions, 1});
    if (!line) return Usage(line.error().message);
    if (line->Flag("help")) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line->Flag("version")) {
        std::printf("ombrix-news %s\n", ombrix::kVersion);
        return 0;
    }
    if (line->words.empty()) return Usage("no URL given");
    // The client passes an address; a word with a dash is a mistaken option.
    if (line->words[0].starts_with('-')) return Usage("unexpected word " + line->words[0]);
    const std::string url = line->words[0];
    ombrix::common::SetTraceSink(ombrix::common::MakeStreamTraceSink(stderr));
    // Without a display Qt would end the process before a word could be said.
    if (!HasDisplay()) return Unavailable("no X display (DISPLAY is not set)");

    PrepareNewsPane();
    // The window's id must stay what was printed. The browser view draws through a texture
    // widget, and when that appears in a window made for plain drawing, Qt makes the window
    // anew under another id; so the window is made for texture drawing from the start.
    qputenv("QT_WIDGETS_RHI", "1");
    QApplication application(argc, argv);
    // Only an X window can be taken into another program's window.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return Unavailable("the window system is not X11");
    if (const std::string_view refusal = WebEngineRefusal(CurrentWebEngineConditions());
        !refusal.empty())
        return Unavailable(std::string(refusal).c_str());

    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &application,
                     &QCoreApplication::quit);
    CommandInput input;
    QObject::connect(&input, &CommandInput::ended, &application, &QCoreApplication::quit);

    CHtmlWeb pane;
    pane.setWindowFlag(Qt::FramelessWindowHint);
    // A size of its own before the window exists. Shown without one, the pane would take its
    // size hint, which is empty for the browser view, and Qt does not map an empty window; a
    // resize later, once the window is another's, could undo the size that the client gives it.
    pane.resize(320, 240);
    const WId id = pane.winId();
    std::printf("window 0x%llx\n", static_cast<unsigned long long>(id));
    std::fflush(stdout);

    QObject::connect(&input, &CommandInput::commandReceived, &pane,
                     [&pane, &url](const QByteArray& command) {
                         if (command != "show" || pane.isVisible()) return;
                         pane.show();
                         pane.ShowPage(url);
                     });
    return application.exec();
}
