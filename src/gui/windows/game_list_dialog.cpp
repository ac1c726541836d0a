/*
 * Fills the list from the loaded game table each time the search text changes, and ends the window
 * when an entry is picked. The handlers are mapped on construction, while the list they work on is
 * looked up in OnInitDialog, so both check for it first. The picked name is kept in the dialog for
 * the caller to read after it closes.
 */
#include "gui/windows/game_list_dialog.h"

#include "core/catalogue/game_table.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/session/startup.h"
#include "gui/framework/list_box_widget.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/program_icon.h"

namespace ombrix::windows {
namespace {

using resources::kIdcButtonGclose;
using resources::kIdcEditSearch;
using resources::kIdcListGames;

constexpr std::string_view kSkinFile = "setting.ini";
constexpr std::string_view kSkinName = "game";

// Changes only the bytes a to z, so the bytes of a multi-byte UTF-8 character pass through
// untouched: "cs2" becomes "CS2".
std::string UpperLatin(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

CGameList::CGameList(session::ClientState& state, QWidget* parent)
    : CSkinDialog(resources::GameListDialogTemplate(), parent), state_(state)
{
    MapClicked(kIdcButtonGclose, [this] { EndDialog(framework::kIdCancel); });
    MapCommand(kIdcEditSearch, framework::Notification::EditChanged, [this] { OnSearch(); });
    MapCommand(kIdcListGames, framework::Notification::SelectionChanged, [this] { OnPick(); });
}

bool CGameList::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LoadSkin(kSkinFile, kSkinName);
    close_ = AttachSkinButton(kIdcButtonGclose, "OnBnClickedButtonGclose", kSkinFile, kSkinName);
    list_ = GetDlgItemAs<framework::ListBoxWidget>(kIdcListGames);
    setWindowIcon(framework::LoadIconResource(framework::kProgramIcon));

    // A failed load is shown to the user, but the window still opens.
    if (!state_.gamesLoaded) {
        const common::Status loaded = session::LoadGames(state_, common::kGameListGameFileMessage);
        if (!loaded) framework::ShowFailure(this, loaded.failure());
    }
    return true;
}

void CGameList::OnSearch()
{
    searchText_ = UpperLatin(GetDlgItemText(kIdcEditSearch));
    if (!list_) return;
    list_->clear();
    // The list is cleared before this check, so emptying the search box also empties the list.
    if (searchText_.empty()) return;
    for (const std::string& name : catalogue::SearchGames(state_.games, searchText_))
        list_->AddString(QString::fromStdString(name));
    // The program's selection: not a pick.
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void CGameList::OnPick()
{
    if (!list_) return;
    const QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    // The name is stored before OnOK ends the dialog, because the caller reads it afterwards.
    chosenName_ = item->text().toStdString();
    OnOK();
}

}  // namespace ombrix::windows
