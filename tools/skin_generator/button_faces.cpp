/*
 * Paints a button in one state onto a copy of the window background under it, and lines up four
 * such faces side by side as a strip. ButtonStrip calls ButtonFace once per state; ButtonFace cuts
 * out the patch, chooses colours from style and state, and passes shape and text to the small
 * painters. They all share one QPainter and draw in coordinates local to the face. Pen and brush
 * stay set from one step to the next, so each step sets what it needs before drawing.
 */
#include "button_faces.h"

#include "skin_canvas.h"
#include "skin_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ombrix::skingen {
namespace {

// The two ends of a vertical gradient. PaintSolid also derives the outline and the hover glow from
// bottom, so changing that colour affects all three.
struct Fill
{
    QColor top;
    QColor bottom;
};

// Works on its own copy of the colour, so a shared constant such as color::kCyan keeps its alpha.
QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Layers the face from back to front: glow, gradient body with outline, then a translucent band
// over the upper half. Sunken swaps the gradient ends, which puts the darker colour on top and
// makes the button look pushed in.
void PaintSolid(QPainter& p, QRectF r, const Fill& fill, qreal radius, bool sunken, bool glow)
{
    if (glow) {
        // Goes from the widest ring to the narrowest, so the tint builds up towards the button: i
        // = 3 grows the rect by 2 pixels at alpha 26, i = 2 by 1 at alpha 52, i = 1 by 0 at alpha
        // 78. ButtonFace insets r by 1, so the widest ring is clipped at the image edge.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(WithAlpha(fill.bottom, 26 * (4 - i)));
            p.drawRoundedRect(r.adjusted(-i + 1, -i + 1, i - 1, i - 1), radius + i, radius + i);
        }
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, sunken ? fill.bottom : fill.top);
    g.setColorAt(1.0, sunken ? fill.top : fill.bottom);
    p.setPen(QPen(fill.bottom.darker(sunken ? 135 : 115), 1));
    p.setBrush(g);
    // The half-pixel inset centres the 1-pixel outline on whole pixels; without it antialiasing
    // would spread the line over two.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // A glossy top highlight, or an inner shadow when pressed.
    QRectF top = r.adjusted(1.5, 1.5, -1.5, -r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(sunken ? QColor(0, 0, 0, 30) : QColor(255, 255, 255, 46));
    p.drawRoundedRect(top, radius - 1, radius - 1);
}

Fill SolidFill(ButtonStyle style, ButtonState state)
{
    QColor top;
    QColor bottom;
    switch (style) {
        case ButtonStyle::Secondary:
            top = QColor(0x4a, 0x93, 0xff);
            bottom = QColor(0x1f, 0x5f, 0xe6);
            break;
        case ButtonStyle::Danger:
            top = QColor(0xf2, 0x6a, 0x6e);
            bottom = QColor(0xcc, 0x2f, 0x3a);
            break;
        // Primary ends up here, since it has no case of its own. ButtonFace calls this for the
        // three solid styles alone.
        default:
            top = QColor(0xff, 0xa7, 0x4a);
            bottom = color::kOrangeDeep;
            break;
    }
    // Hover and Pressed scale the style's own colours in percent, so lighter(112) is 12 percent
    // brighter. Disabled ignores the style and gives one grey for all.
    switch (state) {
        case ButtonState::Hover:
            return {top.lighter(112), bottom.lighter(115)};
        case ButtonState::Pressed:
            return {top.darker(118), bottom.darker(122)};
        case ButtonState::Disabled:
            return {QColor(0xd3, 0xd8, 0xe1), QColor(0xb9, 0xc0, 0xcc)};
        case ButtonState::Normal:
            break;
    }
    return {top, bottom};
}

// Draws light text twice, shadow first so the caption lands over it. A glyph is joined to the
// caption by a space and the pair is centred as one string, so adding a glyph pushes the caption
// to the right.
void PaintCaption(QPainter& p, QRectF r, const ButtonArt& art, const QColor& color, bool underline,
                  QPointF shift)
{
    QFont font = SkinFont(art.captionPixels, art.bold);
    font.setUnderline(underline);
    p.setFont(font);
    const QString text =
        art.glyph.isEmpty() ? art.caption : art.glyph + QLatin1Char(' ') + art.caption;
    // A faint shadow under light captions keeps them crisp on gradients.
    if (color.lightness() > 200) {
        // The lightness test ignores alpha: the disabled header pill's white at alpha 90 still
        // counts as 255 and gets a shadow, while the chip's blue, at about 121, does not.
        p.setPen(QColor(0, 0, 0, 60));
        p.drawText(r.translated(shift + QPointF(0, 1)), Qt::AlignCenter, text);
    }
    p.setPen(color);
    p.drawText(r.translated(shift), Qt::AlignCenter, text);
}

// Built from strokes, not a font: a cross 9 pixels wide for close, a flat bar of the same width
// otherwise. The size is fixed, so a larger button just leaves more space around it.
void PaintWindowGlyph(QPainter& p, QRectF r, bool close, const QColor& color, QPointF shift)
{
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center() + shift;
    const qreal a = 4.5;
    if (close) {
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    } else {
        p.drawLine(c + QPointF(-a, 0.5), c + QPointF(a, 0.5));
    }
}

}  // namespace

QImage ButtonFace(const QImage& background, QRect rect, const ButtonArt& art, ButtonState state)
{
    // The copy starts at 0,0, so everything below uses the button's own corner as origin, not
    // window coordinates. RGB32 stores no transparency; the corners match the window because its
    // pixels are already in the patch.
    QImage face = background.copy(rect).convertToFormat(QImage::Format_RGB32);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF r(0, 0, rect.width(), rect.height());
    const bool pressed = state == ButtonState::Pressed;
    const bool disabled = state == ButtonState::Disabled;
    const QPointF shift = pressed ? QPointF(1, 1) : QPointF(0, 0);
    switch (art.style) {
        case ButtonStyle::Primary:
        case ButtonStyle::Secondary:
        case ButtonStyle::Danger: {
            // Caps the corner at 6 pixels and shrinks it on low buttons: height 20 gives min(6, 9)
            // = 6, height 10 gives 4.
            const qreal radius = std::min<qreal>(6, r.height() / 2 - 1);
            PaintSolid(p, r.adjusted(1, 1, -1, -1), SolidFill(art.style, state), radius, pressed,
                       state == ButtonState::Hover);
            PaintCaption(p, r, art, disabled ? color::kDisabledText : Qt::white, false, shift);
            break;
        }
        case ButtonStyle::HeaderPill: {
            const QRectF pill = r.adjusted(1.5, 1.5, -1.5, -1.5);
            // Half the height turns both ends into semicircles: a 26-pixel button has a 23-pixel
            // pill and a radius of 11.5.
            const qreal radius = pill.height() / 2;
            QColor line(255, 255, 255, disabled ? 50 : 130);
            QColor fill(255, 255, 255, 0);
            QColor text(255, 255, 255, disabled ? 90 : 235);
            if (state == ButtonState::Hover) {
                fill = QColor(255, 255, 255, 46);
                line = color::kCyan;
                text = Qt::white;
            } else if (pressed) {
                fill = QColor(0, 0, 0, 70);
                line = WithAlpha(color::kCyan, 200);
            }
            p.setPen(QPen(line, 1));
            p.setBrush(fill);
            p.drawRoundedRect(pill, radius, radius);
            PaintCaption(p, r, art, text, false, shift);
            break;
        }
        case ButtonStyle::Link: {
            QColor text = color::kBlue;
            if (state == ButtonState::Hover) text = QColor(0x14, 0x47, 0xc9);
            if (pressed) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x2f, 0x6b, 0xff, 34));
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
                text = QColor(0x10, 0x36, 0x9c);
            }
            if (disabled) text = QColor(0xa9, 0xb3, 0xc4);
            PaintCaption(p, r, art, text, state == ButtonState::Hover, shift);
            break;
        }
        case ButtonStyle::Chip: {
            QColor fill(0xea, 0xf0, 0xff);
            QColor text(0x2a, 0x55, 0xc8);
            QColor line(0xc9, 0xd8, 0xfb);
            if (state == ButtonState::Hover) {
                fill = QColor(0xd9, 0xe5, 0xff);
                line = QColor(0x8f, 0xb0, 0xfa);
            } else if (pressed) {
                fill = QColor(0xc4, 0xd5, 0xfb);
                line = QColor(0x6f, 0x96, 0xf2);
                text = QColor(0x17, 0x3c, 0xa8);
            } else if (disabled) {
                fill = QColor(0xf0, 0xf2, 0xf5);
                line = QColor(0xdd, 0xe1, 0xe8);
                text = QColor(0xa9, 0xb1, 0xbf);
            }
            const QRectF chip = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(line, 1));
            p.setBrush(fill);
            p.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
            PaintCaption(p, r, art, text, false, shift);
            break;
        }
        case ButtonStyle::Minimise:
        case ButtonStyle::Close: {
            const bool close = art.style == ButtonStyle::Close;
            QColor glyph(255, 255, 255, disabled ? 70 : 210);
            // At rest and when disabled the glyph is drawn straight on the background. Hover and
            // pressed put a plate behind it first, so the glyph must stay the last thing drawn.
            if (state == ButtonState::Hover || pressed) {
                QColor fill = close ? color::kRed : QColor(255, 255, 255, 40);
                if (pressed) fill = close ? color::kRed.darker(125) : QColor(0, 0, 0, 80);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
                glyph = Qt::white;
            }
            PaintWindowGlyph(p, r, close, glyph, shift);
            break;
        }
    }
    return face;
}

QImage ButtonStrip(const QImage& background, QRect rect, const ButtonArt& art)
{
    // Starts with undefined pixels, which is fine because the four faces are each exactly the size
    // of rect and together cover the whole strip.
    QImage strip(rect.width() * 4, rect.height(), QImage::Format_RGB32);
    QPainter p(&strip);
    // This order is the layout of the strip: state i starts at x = i * width, so hover on a
    // 26-pixel button begins at 52.
    const ButtonState order[] = {ButtonState::Pressed, ButtonState::Normal, ButtonState::Hover,
                                 ButtonState::Disabled};
    for (int i = 0; i < 4; ++i)
        p.drawImage(QPoint(i * rect.width(), 0), ButtonFace(background, rect, art, order[i]));
    return strip;
}

}  // namespace ombrix::skingen
