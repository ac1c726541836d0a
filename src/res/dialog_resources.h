#pragma once
// The program's dialog templates: 100 (About box), 102 (main window), 129 (login window),
// 135 (server list) and 136 (game list).

#include "ui/dialog_template.h"

namespace ombrix::res {

inline constexpr int kAboutDialog = 100;
inline constexpr int kMainDialog = 102;
inline constexpr int kLoginDialog = 129;
inline constexpr int kServerListDialog = 135;
inline constexpr int kGameListDialog = 136;

// The template with that number, or nullptr.
const ui::DialogTemplate* FindDialogTemplate(int id);

const ui::DialogTemplate& AboutDialogTemplate();
const ui::DialogTemplate& MainDialogTemplate();
const ui::DialogTemplate& LoginDialogTemplate();
const ui::DialogTemplate& ServerListDialogTemplate();
const ui::DialogTemplate& GameListDialogTemplate();

}  // namespace ombrix::res
