// ombrix: the desktop client.

#include "app/tunrel_app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "ombrix: no graphical display (DISPLAY is not set); ombrix-cli works "
                     "without one\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ombrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("珀汐"));
    // The main window hides in the notification area while connected; a message box closed
    // meanwhile must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    ombrix::app::CTunrelApp app;
    return app.InitInstance();
}
