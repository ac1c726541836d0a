#pragma once
// CGameList, the game list: the user types the start of a game's short name or name, the list
// shows the matching games, and a pick (mouse or arrow key) ends the window with the game's
// name for the main window's game box. The game table is loaded here when the main window's
// load failed.

#include "core/session/client_state.h"
#include "gui/skin/skin_button.h"
#include "gui/skin/skin_dialog.h"

#include <string>

namespace ombrix::framework {
class ListBoxWidget;
}

namespace ombrix::windows {

class CGameList : public skin::CSkinDialog
{
    Q_OBJECT
public:
    explicit CGameList(session::ClientState& state, QWidget* parent = nullptr);

    // After kIdOk: the display name of the picked game.
    std::string ChosenName() const { return chosenName_; }
    // The typed text as the search took it (a-z upper-cased).
    std::string SearchText() const { return searchText_; }

protected:
    bool OnInitDialog() override;

private:
    void OnSearch();
    void OnPick();

    session::ClientState& state_;
    skin::CSkinButton* close_ = nullptr;
    framework::ListBoxWidget* list_ = nullptr;
    std::string searchText_;
    std::string chosenName_;
};

}  // namespace ombrix::windows
