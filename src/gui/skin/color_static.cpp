#include "gui/skin/color_static.h"

#include <QFontMetrics>
#include <QPainter>

namespace ombrix::skin {

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QFont CColorStatic::LabelFont() const
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    // The height is a character cell (ascent + descent), as the classic font request reads a
    // positive height; Qt sizes by the em, so scale by the face's cell-to-em ratio.
    font.setPixelSize(fontHeight_);
    const int cell = QFontMetrics(font).height();
    if (cell > fontHeight_) font.setPixelSize(std::max(1, fontHeight_ * fontHeight_ / cell));
    return font;
}

void CColorStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(LabelFont());
    painter.setPen(textColor_);
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace ombrix::skin
