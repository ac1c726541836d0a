#include "app/client_app.h"

#include "core/catalogue/catalogue_refresh.h"
#include "core/common/app_paths.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "core/session/user_program_folder.h"
#include "gui/framework/hidden_window_memory.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/skin/skin_pictures_ahead.h"
#include "gui/windows/login_dialog.h"
#include "gui/windows/main_window.h"
#include "gui/windows/news_pane_host.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>

namespace ombrix::app {
namespace {

// With a cached catalogue the login window asks the service for its version marker before it
// shows (a failure's message comes first). The round trip starts here, on a thread of its own,
// and overlaps with building the window; without a thread it is made there as before.
void AskForVersionMarkerAhead(catalogue::CatalogueOptions& options)
{
    std::error_code ec;
    if (!std::filesystem::exists(options.cacheFile, ec)) return;
    try {
        std::shared_future<catalogue::VersionMarkerPage> marker =
            std::async(std::launch::async, catalogue::FetchVersionMarker).share();
        options.versionMarker = [marker] { return marker.get(); };
    } catch (const std::system_error&) {
    }
}

}  // namespace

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

    // The main window's pictures are decoded while the login window waits for the user;
    // declared first, the decoding thread is waited for after both windows have gone.
    skin::SkinPicturesAhead mainSkinAhead;
    windows::CLoginDlg::Options loginOptions;
    loginOptions.readOnlyInstall = chosen.perUser;
    loginOptions.afterFirstPaint = [&mainSkinAhead] {
        windows::DecodeMainWindowSkinAhead(mainSkinAhead);
    };
    AskForVersionMarkerAhead(loginOptions.catalogue);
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
    // On X the news pane runs the browser engine in a program of its own (ombrix-news), so that
    // the engine's memory is neither part of the client's start nor kept after the pane has
    // gone; on Wayland, which takes in no other program's window, the host makes the view in
    // this process, loading its module with the first pane.
    options.createNewsPane = [](QWidget* parent, const QRect& area) -> QWidget* {
        return new windows::NewsPaneHost(parent, area, service::NewsPageUrl());
    };
    windows::CTunrelDlg main(state_, std::move(options));
    // In the notification area the client waits, often for hours, while a game runs.
    new framework::HiddenWindowMemory(main);
    main.DoModal();
    return framework::QuitRequested() ? framework::QuitExitCode() : 0;
}

}  // namespace ombrix::app
