#include "app/client_app.h"

#include "core/common/app_paths.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "core/session/user_program_folder.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/windows/login_dialog.h"
#include "gui/windows/main_window.h"
#include "gui/windows/news_pane_host.h"

#include <cstdio>
#include <utility>

namespace ombrix::app {

int CTunrelApp::InitInstance()
{
    common::SetAppPath(common::ExecutablePath());
    // An installed, read-only program folder is replaced by the user's own.
    const auto chosen = session::UseUserProgramFolderWhereReadOnly();
    if (chosen.refusal) {
        // Settings or programs that someone else could have put there are not used.
        std::fprintf(stderr, "ombrix: %s\n", chosen.refusal->text.c_str());
        framework::ShowFailure(nullptr, *chosen.refusal);
        return 1;
    }
    if (!chosen.problem.empty()) std::fprintf(stderr, "ombrix: %s\n", chosen.problem.c_str());
    // The build's settings, with the program folder's own overrides (section "Build").
    service::ApplyBuildSettings(session::LoadProgramBuildSettings(chosen));

    windows::CLoginDlg::Options loginOptions;
    loginOptions.readOnlyInstall = chosen.perUser;
    windows::CLoginDlg login(state_, std::move(loginOptions));
    const int result = login.DoModal();
    if (result == framework::kIdCancel) return 0;
    if (result != framework::kIdOk) {
        if (framework::QuitRequested()) return framework::QuitExitCode();
        // Never a main window without a login.
        std::fprintf(stderr, "ombrix: the login window could not be shown\n");
        return 1;
    }

    state_.login = login.Result();
    windows::MainWindowOptions options;
    // The news pane runs the browser engine in a program of its own (ombrix-news), so that the
    // engine's memory is neither part of the client's start nor kept after the pane has gone.
    options.createNewsPane = [](QWidget* parent, const QRect& area) -> QWidget* {
        return new windows::NewsPaneHost(parent, area, service::NewsPageUrl());
    };
    windows::CTunrelDlg main(state_, std::move(options));
    main.DoModal();
    return framework::QuitRequested() ? framework::QuitExitCode() : 0;
}

}  // namespace ombrix::app
