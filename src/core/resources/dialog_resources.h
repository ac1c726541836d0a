#pragma once
// The program's dialog templates: 100 (About box), 102 (main window), 129 (login window),
// 135 (server list) and 136 (game list).

#include "core/resources/dialog_template.h"

namespace ombrix::resources {

enum DialogNumber : int
{
    kAboutDialog = 100,
    kMainDialog = 102,
    kLoginDialog = 129,
    kServerListDialog = 135,
    kGameListDialog = 136,
};

// The template with that number, or nullptr.
const resources::DialogTemplate* FindDialogTemplate(int id);

const resources::DialogTemplate& AboutDialogTemplate();
const resources::DialogTemplate& MainDialogTemplate();
const resources::DialogTemplate& LoginDialogTemplate();
const resources::DialogTemplate& ServerListDialogTemplate();
const resources::DialogTemplate& GameListDialogTemplate();

}  // namespace ombrix::resources
