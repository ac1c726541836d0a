#include "res/dialog_resources.h"
#include "ui/dialog_units.h"
#include "window_skin.h"

namespace ombrix::skingen {

QRect ControlRect(int dialogId, int controlId)
{
    const ui::DialogTemplate* t = res::FindDialogTemplate(dialogId);
    if (!t) return {};
    for (const ui::ControlTemplate& c : t->controls) {
        if (c.id != controlId) continue;
        const ui::PixelRect r = ui::MapDialogRect(c.rect);
        return QRect(r.x, r.y, r.width, r.height);
    }
    return {};
}

QSize DialogSize(int dialogId)
{
    const ui::DialogTemplate* t = res::FindDialogTemplate(dialogId);
    if (!t) return {};
    const ui::PixelRect r = ui::MapDialogRect(t->rect);
    return QSize(r.width, r.height);
}

}  // namespace ombrix::skingen
