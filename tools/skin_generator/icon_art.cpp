/*
 * Draws a rounded gradient tile on a transparent square and centres the logo mark on it, with
 * proportions that change at 32 pixels.
 */
#include "icon_art.h"

#include "skin_canvas.h"
#include "skin_style.h"

#include <QLinearGradient>
#include <QPainter>

namespace ombrix::skingen {

QImage ProgramIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal s = size;
    // Below 32 pixels the tile has no margin and, further down, no outline, which leaves more room
    // for the mark. At 256 the inset is 15.36, so the tile is 225.28 wide.
    const qreal inset = size >= 32 ? s * 0.06 : 0;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0.0, color::kHeaderTop);
    g.setColorAt(1.0, color::kHeaderBottom.lighter(125));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, tile.width() * 0.22, tile.width() * 0.22);
    if (size >= 32) {
        p.setPen(QPen(QColor(255, 255, 255, 40), std::max(1.0, s / 128)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), tile.width() * 0.22,
                          tile.width() * 0.22);
    }
    // Size 16 gives a mark of 15.36 pixels, size 32 one of about 23.7.
    const qreal mark = tile.width() * (size >= 32 ? 0.84 : 0.96);
    PaintLogoMark(p,
                  QRectF(tile.center().x() - mark / 2, tile.center().y() - mark / 2, mark, mark));
    return icon;
}

}  // namespace ombrix::skingen
