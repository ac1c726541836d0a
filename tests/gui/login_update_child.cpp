// The login window's update path in a process of its own, for the test that checks how that
// process ends:   login_update_child APP_FOLDER [read-only]
// ("read-only": the program runs as from a read-only install.)
// The program folder's setting.ini points at the service and names the updater's trust anchor.
// The window logs "demo" in at once; message boxes are printed on standard output and answered.
// Exit code 3 when the window returned instead of ending the process; it then prints
// "returned", the status line and whether the offer was left to the package manager.

#include "core/catalogue/catalogue.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/service/build_settings.h"
#include "core/service/settings.h"
#include "gui/framework/message_box.h"
#include "gui/windows/login_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace ombrix;
    if (argc != 2 && !(argc == 3 && std::string_view(argv[2]) == "read-only")) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    common::SetAppFolder(argv[1]);
    service::ApplyBuildSettings(service::LoadBuildSettings(service::SettingsFilePath()));
    framework::SetMessageBoxAnswerer([](const framework::ShownBox& box) {
        std::printf("box: %s\n", box.text.c_str());
        std::fflush(stdout);
        return common::MessageAnswer::Ok;
    });

    session::ClientState state;
    windows::CLoginDlg::Options options;
    options.catalogue.probe = [](const std::vector<std::string>& hosts) {
        return std::vector<int>(hosts.size(), 20);
    };
    options.catalogue.cacheFile = std::string(argv[1]) + "/seti.dat";
    options.readOnlyInstall = argc == 3;
    windows::CLoginDlg login(state, options);
    // The log-in is clicked once the catalogue's own work has settled and its status texts are
    // shown, so that the status line printed at the end is the log-in's (at most 10 s).
    QTimer settled;
    int waits = 0;
    QObject::connect(&settled, &QTimer::timeout, &login, [&] {
        const int catalogue = state.Catalogue().State();
        const bool done =
            catalogue == catalogue::kNetCheckComplete || catalogue == catalogue::kNetCheckFailed;
        if (!done && ++waits < 1000) return;
        settled.stop();
        QTimer::singleShot(0, &login, [&login] {
            login.GetDlgItemAs<QLineEdit>(resources::kIdcEditUsername)->setText("demo");
            login.GetDlgItemAs<QLineEdit>(resources::kIdcEditPassword)->setText("demo123");
            login.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonLogin)->click();
        });
    });
    settled.start(10);
    const int result = login.DoModal();
    std::printf("returned %d\nstatus: %s\nby package: %d\n", result,
                login.GetDlgItemText(resources::kIdcStaticLoginStatus).c_str(),
                login.Result().updateByPackage ? 1 : 0);
    return 3;
}
