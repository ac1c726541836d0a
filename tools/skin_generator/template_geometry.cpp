/*
 * Takes window and control geometry from the dialog templates, converted to pixels by
 * MapDialogRect, so that skin pictures match the dialogs they cover.
 */
#include "core/resources/dialog_resources.h"
#include "skin_canvas.h"
#include "core/resources/dialog_units.h"
#include "window_skin.h"

namespace ombrix::skingen {

// An unknown dialog or control gives a null rectangle; if an id occurs twice, the first control
// wins.
QRect ControlRect(int dialogId, int controlId)
{
    const resources::DialogTemplate* t = resources::FindDialogTemplate(dialogId);
    if (!t) return {};
    for (const resources::ControlTemplate& c : t->controls) {
        if (c.id != controlId) continue;
        const resources::PixelRect r = resources::MapDialogRect(c.rect);
        return QRect(r.x, r.y, r.width, r.height);
    }
    return {};
}

QSize DialogSize(int dialogId)
{
    const resources::DialogTemplate* t = resources::FindDialogTemplate(dialogId);
    if (!t) return {};
    const resources::PixelRect r = resources::MapDialogRect(t->rect);
    return QSize(r.width, r.height);
}

// Fills in the names and the mask only; background, buttons and windowValues stay empty for the
// caller to add.
WindowSkin NewWindowSkin(const QString& name, int dialogId, int bigCut, int smallCut)
{
    WindowSkin skin;
    skin.name = name;
    skin.backgroundFile = name + QStringLiteral("_bg.bmp");
    skin.maskFile = name + QStringLiteral("_mask.bmp");
    skin.mask = OutlineMask(DialogSize(dialogId), bigCut, smallCut);
    return skin;
}

}  // namespace ombrix::skingen
