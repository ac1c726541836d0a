// The client's tray icon on a real X display, for tray_clicks.sh: a window titled
// "ombrix-tray-target" and the icon of CTunrelTray, created as the main window creates it on
// its first connection, with the window as the target of its commands. The window handles the
// three commands as the main window does (show and shrink move the default command to the
// other one). The program reports on standard output, one line each:
//   ready                       the icon is in the notification area
//   command ID visible|hidden   a command arrived, and the window's state after it
//   menu TEXT@X,Y|...           a menu opened: each item's text and the centre of its place
//                               on the screen ("-" for the separator); the default item
//                               is marked with "*"
//   removed                     the icon was deleted after the disconnect command
// It ends by itself after the time given (default 120 s).
// Exit code 77 when no notification area appears within 20 s.
//   ombrix-tray-showcase [--seconds N] [--balloon]

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/resources/menu_resources.h"
#include "event_loop_wait.h"
#include "gui/framework/dialog.h"
#include "gui/framework/program_icon.h"
#include "gui/windows/client_tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace resources = ombrix::resources;
using ombrix::windows::BalloonIcon;
using ombrix::windows::CTunrelTray;

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class Target : public ombrix::framework::CDialog
{
public:
    explicit Target(std::unique_ptr<CTunrelTray>& tray)
        : CDialog(resources::AboutDialogTemplate()), tray_(tray)
    {
        setWindowTitle(QStringLiteral("ombrix-tray-target"));
        MapClicked(resources::kIdTrayShowWindow, [this] {
            show();
            if (tray_) tray_->SetDefaultCommand(resources::kIdTrayHideWindow, false);
            Report(resources::kIdTrayShowWindow);
        });
        MapClicked(resources::kIdTrayHideWindow, [this] {
            hide();
            if (tray_) tray_->SetDefaultCommand(resources::kIdTrayShowWindow, false);
            Report(resources::kIdTrayHideWindow);
        });
        MapClicked(resources::kIdTrayDisconnect, [this] {
            Report(resources::kIdTrayDisconnect);
            tray_.reset();
            Say("removed");
        });
    }

private:
    void Report(int id) const
    {
        Say("command " + std::to_string(id) + (isVisible() ? " visible" : " hidden"));
    }
    std::unique_ptr<CTunrelTray>& tray_;
};

std::string Describe(const QMenu& menu)
{
    std::string line = "menu";
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            line += " -";
            continue;
        }
        const QPoint centre = menu.mapToGlobal(menu.actionGeometry(a).center());
        line += " " + a->text().toStdString() + (a == menu.defaultAction() ? "*" : "") + "@" +
                std::to_string(centre.x()) + "," + std::to_string(centre.y());
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 120;
    bool balloon = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--balloon") == 0) balloon = true;
    }
    QApplication app(argc, argv);
    // The tray host announces itself a moment after it starts.
    ombrix::test::ProcessUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                               std::chrono::seconds(20));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Say("no notification area");
        return 77;
    }

    auto tray = std::make_unique<CTunrelTray>();
    Target target(tray);
    target.Create();
    target.move(300, 150);
    target.show();
    tray->SetTargetWnd(&target);
    const std::string_view balloonText = balloon ? ombrix::common::kTrayBalloonText : "";
    if (!tray->CreateTrayIcon(nullptr, ombrix::framework::kWmNetCheckDone,
                              ombrix::common::kTrayToolTip,
                              ombrix::framework::LoadIconResource(ombrix::framework::kProgramIcon),
                              resources::kTrayMenu, false, balloonText,
                              ombrix::common::kTrayBalloonTitle, BalloonIcon::Warning, 20)) {
        Say("the icon was not added");
        return 1;
    }

    // Reports each menu once it is open and laid out.
    QMenu* reported = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMenu* open = tray ? tray->OpenMenu() : nullptr;
        if (open && open != reported && open->isVisible()) Say(Describe(*open));
        reported = open;
    });
    watch.start(50);

    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    QTimer::singleShot(0, [&] {
        if (tray->IsIconVisible()) Say("ready");
    });
    return app.exec();
}
