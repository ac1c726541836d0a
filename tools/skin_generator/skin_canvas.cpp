/*
 * Builds the pixel side of a skin: plain images for mask and background, and painters that draw
 * onto a QPainter the caller supplies. OutlinePath fixes the shape, OutlineMask fills it, and
 * FinishFrame reads that mask back to find the rim of the background. FinishFrame overwrites
 * pixels, so it belongs after the other painting, which would otherwise cover the rim. The Paint
 * functions bracket their work with save and restore, so pen, brush, clip and font do not leak
 * into the next call.
 */
#include "skin_canvas.h"

#include "skin_style.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace ombrix::skingen {

QFont SkinFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The list replaces the constructor's single family; the second name is used where the first
    // is not installed.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // A size in pixels, unlike one in points, does not change with the resolution of the picture.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Runs clockwise from the top edge. A size of 100x50 with cuts 10 and 2 gives (10,0), (98,0),
// (100,2), (100,40), (90,50), (2,50), (0,48), (0,10). The two cuts together must not exceed either
// side, or the edges cross.
QPainterPath OutlinePath(QSize size, int bigCut, int smallCut)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath path;
    path.moveTo(bigCut, 0);
    path.lineTo(w - smallCut, 0);
    path.lineTo(w, smallCut);
    path.lineTo(w, h - bigCut);
    path.lineTo(w - bigCut, h);
    path.lineTo(smallCut, h);
    path.lineTo(0, h - smallCut);
    path.lineTo(0, bigCut);
    path.closeSubpath();
    return path;
}

QImage OutlineMask(QSize size, int bigCut, int smallCut)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(QColor(255, 0, 255));
    QPainter p(&mask);
    // Blended rim pixels would be neither magenta nor black, and FinishFrame would take them for
    // inside.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(OutlinePath(size, bigCut, smallCut));
    return mask;
}

QImage NewBackground(QSize size)
{
    QImage bg(size, QImage::Format_RGB32);
    bg.fill(color::kBody);
    return bg;
}

void FinishFrame(QImage& background, const QImage& mask)
{
    const QRgb outside = qRgb(255, 0, 255);
    const auto isOutside = [&](int x, int y) {
        // Positions beyond the mask count as outside, so inside pixels on the picture's border get
        // an edge too, and background pixels the mask does not cover are left alone.
        if (x < 0 || y < 0 || x >= mask.width() || y >= mask.height()) return true;
        return (mask.pixel(x, y) & 0xFFFFFF) == (outside & 0xFFFFFF);
    };
    const QRgb edge = color::kOutline.rgb();
    for (int y = 0; y < background.height(); ++y) {
        for (int x = 0; x < background.width(); ++x) {
            if (isOutside(x, y)) continue;
            // Only the four direct neighbours count, which keeps the edge one pixel thin along the
            // slanted corners. The test reads the mask and not the background, so edge pixels
            // already drawn do not spread.
            if (isOutside(x - 1, y) || isOutside(x + 1, y) || isOutside(x, y - 1) ||
                isOutside(x, y + 1))
                background.setPixel(x, y, edge);
        }
    }
}

void PaintHeader(QPainter& p, QRect band)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(band.topLeft(), band.bottomRight());
    g.setColorAt(0.0, color::kHeaderTop);
    g.setColorAt(1.0, color::kHeaderBottom);
    p.fillRect(band, g);
    // A soft glow behind the right half, and diagonal speed streaks.
    QRadialGradient glow(QPointF(band.right() - band.width() * 0.25, band.bottom()),
                         band.width() * 0.55);
    QColor c = color::kHeaderGlow;
    c.setAlpha(90);
    glow.setColorAt(0.0, c);
    // Fading to the same colour at zero alpha, not to transparent black, keeps the glow from
    // darkening towards its rim.
    c.setAlpha(0);
    glow.setColorAt(1.0, c);
    p.fillRect(band, glow);
    // The streaks start and end 4 pixels beyond the band; the clip trims them so that no line end
    // shows.
    p.setClipRect(band);
    for (int i = 0; i < 9; ++i) {
        QColor s = color::kStreak;
        // Alpha cycles through 18, 28 and 38 while the width alternates between 1 and 2, so
        // neighbouring streaks differ.
        s.setAlpha(18 + (i % 3) * 10);
        p.setPen(QPen(s, 1.0 + (i % 2)));
        // Start points run from 35% of the width (i = 0) to 99% (i = 8); the last streaks are cut
        // off at the right.
        const qreal x = band.left() + band.width() * (0.35 + 0.08 * i);
        p.drawLine(QPointF(x, band.bottom() + 4), QPointF(x + band.height() * 0.9, band.top() - 4));
    }
    p.setClipping(false);
    // A thin cyan line marks the edge of the band.
    QLinearGradient edge(band.bottomLeft(), band.bottomRight());
    QColor e = color::kCyan;
    e.setAlpha(0);
    edge.setColorAt(0.0, e);
    e.setAlpha(220);
    edge.setColorAt(0.5, e);
    e.setAlpha(60);
    edge.setColorAt(1.0, e);
    // QRect::bottom() is the last row inside, so a band with top 0 and height 64 gets this line on
    // rows 62 and 63.
    p.fillRect(QRect(band.left(), band.bottom() - 1, band.width(), 2), edge);
    p.restore();
}

void PaintCard(QPainter& p, QRectF rect, int radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // A faint drop shadow under the card.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // The largest shape comes first and faintest: alpha 8 at i = 3, then 16 and 24. They
        // overlap, so the shadow darkens towards the card, and the offsets below push it
        // downwards.
        p.setBrush(QColor(30, 50, 90, 8 * (4 - i)));
        p.drawRoundedRect(rect.adjusted(-i + 1, -i + 2, i - 1, i), radius + i, radius + i);
    }
    p.setBrush(color::kCard);
    p.setPen(QPen(color::kCardLine, 1));
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border stays sharp and
    // within rect.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void PaintWell(QPainter& p, QRectF rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::white);
    p.setPen(QPen(color::kWellLine, 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.restore();
}

void PaintText(QPainter& p, QRect box, const QString& text, const QFont& font, const QColor& color,
               int flags)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, flags, text);
    p.restore();
}

// Lengths derive from the box width alone, so a box that is not square gets a mark that does not
// fit its height.
void PaintLogoMark(QPainter& p, QRectF box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal s = box.width();
    const QPointF c = box.center();
    // Ring: cyan to blue.
    QLinearGradient ring(box.topLeft(), box.bottomRight());
    ring.setColorAt(0.0, QColor(0x7d, 0xe3, 0xff));
    ring.setColorAt(1.0, QColor(0x2f, 0x6b, 0xff));
    p.setPen(QPen(QBrush(ring), s * 0.12, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const qreal r = s * 0.36;
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 60° through 300° and leaves the upper right open; the flat caps keep that gap at its
    // full size.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 60 * 16, 300 * 16);
    // Forward chevrons through the ring's open side: the speed mark.
    QLinearGradient flame(QPointF(c.x() - r, c.y()), QPointF(c.x() + r * 1.3, c.y()));
    flame.setColorAt(0.0, QColor(0xff, 0xc2, 0x4a));
    flame.setColorAt(1.0, color::kOrangeDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(flame);
    // x0 is the left edge, hh half the height and t the bar's thickness. With s = 100, the second
    // call has x0 = 52, hh = 22 and t = 13, so its tip lies at 83.7, inside the ring's outer edge
    // at 92. Both chevrons share one gradient across the mark, so the right one is the deeper
    // orange.
    const auto chevron = [&](qreal x0, qreal scale) {
        const qreal hh = s * 0.22 * scale;
        const qreal t = s * 0.13 * scale;
        QPainterPath path;
        path.moveTo(x0, c.y() - hh);
        path.lineTo(x0 + t, c.y() - hh);
        path.lineTo(x0 + t + hh * 0.85, c.y());
        path.lineTo(x0 + t, c.y() + hh);
        path.lineTo(x0, c.y() + hh);
        path.lineTo(x0 + hh * 0.85, c.y());
        path.closeSubpath();
        p.drawPath(path);
    };
    chevron(c.x() - s * 0.2, 0.8);
    chevron(c.x() + s * 0.02, 1.0);
    p.restore();
}

void PaintUserGlyph(QPainter& p, QRectF box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const QPointF c = box.center();
    p.drawEllipse(QPointF(c.x(), c.y() - w * 0.18), w * 0.2, w * 0.2);
    QPainterPath body;
    body.moveTo(c.x() - w * 0.36, c.y() + w * 0.38);
    // Both control points sit at the same height, so the shoulders peak 0.11 w below the centre,
    // just clear of the head, which ends at 0.02 w.
    body.cubicTo(c.x() - w * 0.36, c.y() + w * 0.02, c.x() + w * 0.36, c.y() + w * 0.02,
                 c.x() + w * 0.36, c.y() + w * 0.38);
    p.drawPath(body);
    p.restore();
}

void PaintLockGlyph(QPainter& p, QRectF box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const QPointF c = box.center();
    p.drawRoundedRect(QRectF(c.x() - w * 0.34, c.y() - w * 0.06, w * 0.68, w * 0.48), 2, 2);
    // The upper half of an ellipse centred 0.12 w above the middle; the two short lines below join
    // its ends to the body's top at 0.06 w.
    p.drawArc(QRectF(c.x() - w * 0.22, c.y() - w * 0.42, w * 0.44, w * 0.6), 0, 180 * 16);
    p.drawLine(QPointF(c.x() - w * 0.22, c.y() - w * 0.12),
               QPointF(c.x() - w * 0.22, c.y() - w * 0.06));
    p.drawLine(QPointF(c.x() + w * 0.22, c.y() - w * 0.12),
               QPointF(c.x() + w * 0.22, c.y() - w * 0.06));
    p.drawPoint(QPointF(c.x(), c.y() + w * 0.18));
    p.restore();
}

}  // namespace ombrix::skingen
