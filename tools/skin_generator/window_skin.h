#pragma once
// One window's skin as the generator makes it: background and mask pictures and the buttons
// with their strips, places and tooltips.

#include "button_faces.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

namespace ombrix::skingen {

struct ButtonSpec
{
    QString key;      // key in section <name>_buttons
    QString file;     // picture name below image/
    QString tooltip;  // no commas
    QRect rect;       // window coordinates
    ButtonArt art;
};

struct WindowSkin
{
    QString name;  // login, main, ip, game
    QString backgroundFile;
    QString maskFile;
    QImage background;
    QImage mask;
    std::vector<ButtonSpec> buttons;  // in the order the window applies them
    // Further keys of section <name>_win, in this order (key, value).
    std::vector<std::pair<QString, QString>> windowValues;
};

// The pixel rectangle of a control of a dialog template.
QRect ControlRect(int dialogId, int controlId);
QSize DialogSize(int dialogId);

// A skin named `name` with the pictures "<name>_bg.bmp" and "<name>_mask.bmp" and the outline
// of the dialog's size, its corners cut by `bigCut` and `smallCut` pixels.
WindowSkin NewWindowSkin(const QString& name, int dialogId, int bigCut, int smallCut);

WindowSkin LoginSkin();
WindowSkin MainSkin();
WindowSkin ServerListSkin();
WindowSkin GameListSkin();

}  // namespace ombrix::skingen
