// ombrix: the desktop client.

#include "app/client_app.h"
#include "app_support/stop_signals.h"
#include "app_support/window_system_choice.h"
#include "command_line/option_parser.h"
#include "command_line/usage_text.h"
#include "core/platform/core_dumps.h"
#include "gui/framework/font_configuration.h"
#include "gui/framework/qt_translations.h"
#include "gui/news/web_engine_conditions.h"
#include "ombrix_version.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Qt ends the process on its own when it finds no display; say why in the user's words first.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::string UsageText()
{
    return ombrix::command_line::UsageLine("usage: ", "ombrix",
                                           ombrix::command_line::kAnswerOptions) +
           "The 珀汐 desktop client: log in, pick a line and connect. It needs a graphical "
           "display;\nombrix-cli does the same without one.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // A crash must not leave the password in a core file.
    ombrix::platform::DisableCoreDumpsUnlessAsked();
    const auto line = ombrix::command_line::Parse(
        argc, argv,
        // Only --help and --version are ours; Qt's own options (-style, -platform, ...) pass
        // through to Qt.
        {ombrix::command_line::kAnswerOptions, ombrix::command_line::kAnyNumberOfWords, true});
    if (!line) {
        std::fprintf(stderr, "ombrix: %s\n%s", line.error().message.c_str(), UsageText().c_str());
        return 2;
    }
    if (line->Flag("help")) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line->Flag("version")) {
        std::printf("ombrix %s\n", ombrix::kVersion);
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "ombrix: no graphical display (DISPLAY is not set); ombrix-cli works "
                     "without one\n");
        return 1;
    }
    // Qt's window-system plug-in for this desktop, on Qt's command line only.
    ombrix::app::QtCommandLine qtCommandLine(argc, argv);
    // On Wayland the news pane's browser view runs in this process: the engine needs its
    // preparation before the application exists. On X (the pane is a program of its own) the
    // start makes no OpenGL context for it.
    if (ombrix::app::QtPlatformIsWayland(qtCommandLine)) ombrix::news::PrepareWebEngine();
    // fontconfig's configuration is read beside Qt's own start, off the way to the first window.
    ombrix::framework::FontConfigurationAhead fontConfiguration;
    QApplication application(qtCommandLine.Argc(), qtCommandLine.Argv());
    QApplication::setApplicationName(QStringLiteral("ombrix"));
    // No display name: the window system would append it to every title (" — 珀汐"), and
    // each window already carries its own title. The desktop entry ties the windows to "珀汐".
    QApplication::setDesktopFileName(QStringLiteral("example.ombrix.Client"));
    ombrix::framework::InstallQtTranslations(application);
    // The main window hides in the notification area while connected; a message box closed
    // meanwhile must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM (the session's end) hangs up like the close button does.
    ombrix::app::QuitOnStopSignals();
    fontConfiguration.Wait();
    const ombrix::framework::FontListAhead fontList;
    ombrix::app::CTunrelApp app;
    return app.InitInstance();
}
