#pragma once
// The program's dialog templates: 100 (About box), 102 (main window), 129 (login window),
// 135 (server list) and 136 (game list).

#include "core/resources/dialog_template.h"

namespace ombrix::resources {

inline constexpr int kAboutDialog = 100;
inline constexpr int kMainDialog = 102;
inline constexpr int kLoginDialog = 129;
inline constexpr int kServerListDialog = 135;
inline constexpr int kGameListDialog = 136;

// The template with that number, or nullptr.
const resources::DialogTemplate* FindDialogTemplate(int id);

const resources::DialogTemplate& AboutDialogTemplate();
const resources::DialogTemplate& MainDialogTemplate();
const resources::DialogTemplate& LoginDialogTemplate();
const resources::DialogTemplate& ServerListDialogTemplate();
const resources::DialogTemplate& GameListDialogTemplate();

}  // namespace ombrix::resources
