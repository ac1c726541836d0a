/*
 * Writes the client's wording into the tray menu. PrepareMenu hands each command and its text to
 * SetItemText, which cuts the text to length and finds the item by command id, not by position.
 */
#include "gui/windows/client_tray.h"

#include "core/common/messages.h"
#include "core/common/text.h"
#include "core/resources/control_ids.h"

#include <QAction>
#include <QMenu>

namespace ombrix::windows {
namespace {

// Menu item texts hold at most 128 UTF-16 units with their terminator.
constexpr std::size_t kItemTextUnits = 127;

void SetItemText(QMenu& menu, int command, std::string_view text)
{
    const std::string_view cut = common::CutToUtf16Units(text, kItemTextUnits);
    for (QAction* action : menu.actions()) {
        // Separators are passed over first: an item without data reads as command 0 and could
        // otherwise match.
        if (!action->isSeparator() && action->data().toInt() == command) {
            action->setText(QString::fromUtf8(cut));
            return;
        }
    }
}

}  // namespace

void CTunrelTray::PrepareMenu(QMenu& menu)
{
    SetItemText(menu, resources::kIdTrayShowWindow, common::kTrayShowWindowText);
    SetItemText(menu, resources::kIdTrayHideWindow, common::kTrayHideWindowText);
    SetItemText(menu, resources::kIdTrayDisconnect, common::kTrayDisconnectText);
}

}  // namespace ombrix::windows
