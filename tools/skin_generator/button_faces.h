#pragma once
// The faces of the skinned buttons in their four states, and the strips made from them: each
// state is drawn over the piece of the window background the button covers, so its rounded
// corners blend into the window.

#include <QImage>
#include <QRect>
#include <QString>

namespace ombrix::skingen {

enum class ButtonStyle
{
    Primary,     // orange call to action
    Secondary,   // blue action
    Danger,      // red (disconnect)
    HeaderPill,  // outlined pill on the dark header
    Link,        // text link on the light body
    Chip,        // label chip on a white card
    Minimise,    // window button glyphs on the header
    Close,
};

enum class ButtonState
{
    Pressed,
    Normal,
    Hover,
    Disabled
};

struct ButtonArt
{
    ButtonStyle style = ButtonStyle::Primary;
    QString caption;
    int captionPixels = 13;
    bool bold = false;
    QString glyph;  // an optional leading symbol drawn before the caption
};

// One state of the button, `rect` in window coordinates.
QImage ButtonFace(const QImage& background, QRect rect, const ButtonArt& art, ButtonState state);

// The strip: pressed, normal, hover, disabled, left to right.
QImage ButtonStrip(const QImage& background, QRect rect, const ButtonArt& art);

}  // namespace ombrix::skingen
