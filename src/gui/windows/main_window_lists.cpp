// The main window's game and line lists: the game list dialog, the server list dialog, and the
// lines offered once the start-up's catalogue is ready.

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/line_list.h"
#include "core/session/startup.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/windows/game_list_dialog.h"
#include "gui/windows/main_window.h"
#include "gui/windows/server_list_dialog.h"

#include <QComboBox>
#include <QTimer>

namespace ombrix::windows {

using namespace resources;

QComboBox* CTunrelDlg::GameBox() const
{
    return GetDlgItemAs<QComboBox>(kIdcComboGames);
}

QComboBox* CTunrelDlg::LineBox() const
{
    return GetDlgItemAs<QComboBox>(kIdcComboLines);
}

// ---- games and lines -----------------------------------------------------------------------

void CTunrelDlg::OnChooseGame()
{
    if (connected_ || dial_.Running()) {
        framework::ShowMessageBox(this, common::kGameLockedText);
        return;
    }
    CGameList games(state_, this);
    if (games.DoModal() == kIdOk) {
        GameBox()->addItem(QString::fromUtf8(games.ChosenName()));
        GameBox()->setCurrentIndex(GameBox()->count() - 1);
    }
    RefreshNewsPane();
}

void CTunrelDlg::OnChooseLine()
{
    if (connected_ || dial_.Running()) {
        framework::ShowMessageBox(this, common::kLineLockedText);
        return;
    }
    const service::LoginResult& account = state_.login;
    CDailogIPList lines(state_, account.serviceTier, account.lineGroup, account.serviceName,
                        options_.serverList, this);
    if (lines.DoModal() == kIdOk) {
        update();
        SetDlgItemText(kIdcStaticLineChoice, common::kManualLineChoiceText);
        framework::PumpMessages();
        const catalogue::ServerList servers = state_.Catalogue().Servers();
        const int chosen = lines.SelectedServer();
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < servers.size()) {
            LineBox()->addItem(QString::fromUtf8(servers[chosen].name));
            LineBox()->setCurrentIndex(LineBox()->count() - 1);
        }
    }
    // The refresh re-sorted the table: the next start finds the new order and times.
    if (lines.Refreshed()) session::RewriteCatalogueCache(state_.Catalogue().Servers());
    RefreshNewsPane();
}

std::intptr_t CTunrelDlg::OnReady(std::intptr_t lParam)
{
    if (lParam != framework::kReadyParam) return 0;
    catalogue::Catalogue& catalogue = state_.Catalogue();
    // A refresh of the server list dialog re-sorts the table, and a dial's worker reads the
    // line choice: the lines are offered after either.
    if (catalogue.Refreshing() || dial_.Running()) {
        QTimer::singleShot(100, this, [this] { OnReady(framework::kReadyParam); });
        return 0;
    }
    if (readyHandled_) return 0;
    readyHandled_ = true;
    const catalogue::ServerList servers = catalogue.Servers();

    // A connection taken from the last line may be up already: its lists stay locked.
    LineBox()->setEnabled(!connected_);
    if (LineBox()->count() > 0) LineBox()->removeItem(0);
    for (const std::string& name : session::FillLineList(servers, state_.login.serviceTier))
        LineBox()->addItem(QString::fromUtf8(name));
    LineBox()->setCurrentIndex(LineBox()->count() > 0 ? 0 : -1);
    state_.lineChoice = session::LineChoice::FromList;
    GetDlgItem(kIdcEditStartupStatus)->hide();
    GetDlgItem(kIdcProgressStartup)->hide();
    if (startupWorkers_) startupWorkers_->EndProgress();
    if (catalogue.State() == catalogue::kNetCheckComplete)
        session::RewriteCatalogueCache(servers);
    else
        SetStatusText(common::kLinesFailedText);  // the lines of the cache or of nothing
    return 0;
}

}  // namespace ombrix::windows
