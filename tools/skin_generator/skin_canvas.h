#pragma once
// Drawing pieces shared by the four window pictures: the chamfered outline, the header band,
// cards, input wells, text and the product's logo mark.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QString>

namespace ombrix::skingen {

// The window outline: top-left and bottom-right corners cut at 45°, the other two slightly.
QPainterPath OutlinePath(QSize size, int bigCut, int smallCut);

// The mask picture: black inside the outline, exact magenta outside, no anti-aliasing.
QImage OutlineMask(QSize size, int bigCut, int smallCut);

// A fresh background in the body colour.
QImage NewBackground(QSize size);
// Draws a dark 1-pixel edge on every inside pixel of the mask that touches the outside.
void FinishFrame(QImage& background, const QImage& mask);

// The dark header band from the top down to `height`, with speed streaks.
void PaintHeader(QPainter& p, QRect band);

void PaintCard(QPainter& p, QRectF rect, int radius = 6);
// A white input well with a thin border.
void PaintWell(QPainter& p, QRectF rect);

void PaintText(QPainter& p, QRect box, const QString& text, const QFont& font, const QColor& color,
               int flags = Qt::AlignLeft | Qt::AlignVCenter);

// The product mark (ring with a forward chevron) in a square.
void PaintLogoMark(QPainter& p, QRectF box);

// Small line glyphs for the input wells.
void PaintUserGlyph(QPainter& p, QRectF box, const QColor& color);
void PaintLockGlyph(QPainter& p, QRectF box, const QColor& color);

}  // namespace ombrix::skingen
