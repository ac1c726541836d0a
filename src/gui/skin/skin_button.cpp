/*
 * Paints a push button from state images and keeps its look in step with the pointer. The mouse
 * handlers record the hover, the held press and the last pointer position, then ask for a repaint;
 * CurrentFace turns that state into one face, and paintEvent draws its image, edge and caption.
 * The standard handlers still run, so clicks come from the base class. Without images, the button
 * is filled with the palette's button colour.
 */
#include "gui/skin/skin_button.h"

#include "gui/skin/skin_bitmap.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ombrix::skin {

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent)
{
    // Without tracking, move events come only while a mouse button is held, and the hover face
    // would not appear.
    setMouseTracking(true);
    setAutoDefault(false);
    // Read once here, so a later palette change does not alter the caption colour of an enabled
    // button.
    textColor_ = palette().color(QPalette::ButtonText);
}

void CSkinButton::ApplyStrip(std::string_view folder, std::string_view pictureName, int width,
                             int height, int border)
{
    // The old images go first, so a strip that fails to load leaves plain fills and not the
    // previous skin.
    normal_ = pushed_ = disabled_ = hover_ = QImage();
    const QImage strip = LoadSkinBitmap(folder, pictureName);
    if (!strip.isNull() && width > 0 && height > 0) {
        // Parts of a state that lie outside a too-small strip come out black.
        const auto cut = [&](int index) {
            QImage state(width, height, QImage::Format_RGB32);
            state.fill(Qt::black);
            QPainter p(&state);
            // State number index starts at index * width: with width 80, the hover image (2) is
            // taken from x = 160 to 239.
            p.drawImage(QPoint(0, 0), strip, QRect(index * width, 0, width, height));
            return state;
        };
        pushed_ = cut(0);
        normal_ = cut(1);
        hover_ = cut(2);
        disabled_ = cut(3);
    }
    // Only the low 16 bits count: 65536 gives no edge, while 65537 and -1 give one.
    border_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(border & 0xFFFF)) != 0;
    update();
}

void CSkinButton::SetTip(std::string_view text)
{
    setToolTip(QString::fromUtf8(text));
}

const QImage& CSkinButton::StateImage(Face face) const
{
    switch (face) {
        case Face::Pressed:
            return pushed_;
        case Face::Hover:
            return hover_;
        case Face::Disabled:
            return disabled_;
        case Face::Normal:
            break;
    }
    return normal_;
}

// The order sets the priority: disabled beats pressed, and pressed beats hover. Hover is returned
// only when its image exists; otherwise a hovered button shows its normal face.
CSkinButton::Face CSkinButton::CurrentFace() const
{
    if (!isEnabled()) return Face::Disabled;
    if (isDown()) return Face::Pressed;
    if (hovering_ && !hover_.isNull()) return Face::Hover;
    return Face::Normal;
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastPointer_ = pos;
    // A held press follows the pointer: the button rises when it leaves and sinks again when it
    // returns, while pressed_ stays set until the release or the loss of focus.
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        const bool over = rect().contains(pos);
        if (over != isDown()) {
            setDown(over);
            update();
        }
    } else if (!hovering_ && rect().contains(pos)) {
        hovering_ = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void CSkinButton::mousePressEvent(QMouseEvent* event)
{
    // Stored before anything can repaint, because paintEvent compares this position with the
    // button's area while the press is held.
    lastPointer_ = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // While the button is held the hover image is not used.
    hovering_ = false;
    QPushButton::mousePressEvent(event);
    pressed_ = true;
    update();
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    lastPointer_ = event->position().toPoint();
    // Cleared before the standard handler runs, since a repaint during the click would otherwise
    // find the press still held and set the button down again. The hover face returns only with
    // the next pointer move inside.
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QPushButton::mouseReleaseEvent(event);
    update();
}

void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double-click. It is rebuilt as a plain
    // press so that it takes the same path, and its accepted state is copied back to the real
    // event.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers());
    mousePressEvent(&press);
    event->setAccepted(press.isAccepted());
}

void CSkinButton::focusOutEvent(QFocusEvent* event)
{
    if (pressed_) {
        // Give up the press: the standard handling sees a release away from the button, so no
        // click follows and the later real release is ignored.
        const QPointF away(-1.0, -1.0);
        QMouseEvent release(QEvent::MouseButtonRelease, away, mapToGlobal(away), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QPushButton::mouseReleaseEvent(&release);
        setDown(false);
        // Were the flag left set, the next paint would push the button down again whenever the
        // last pointer position lies inside it.
        pressed_ = false;
        update();
    }
    QPushButton::focusOutEvent(event);
}

void CSkinButton::PaintState(QPainter& painter, const QImage& image) const
{
    // The image is copied unscaled from its top-left corner, so a button smaller than its state
    // image shows only part of it.
    painter.drawImage(QPoint(0, 0), image, QRect(0, 0, width(), height()));
}

// Windows' 3-D edge: two rings, light on the top-left and dark on the bottom-right when raised.
void CSkinButton::DrawEdge(QPainter& painter, bool sunken) const
{
    const QPalette& pal = palette();
    const QColor hilight = pal.color(QPalette::Light);
    const QColor light = pal.color(QPalette::Midlight);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor dkShadow = pal.color(QPalette::Shadow);
    // The second colour is drawn last and therefore wins the top-right and bottom-left corners,
    // which both pairs of lines share.
    const auto ring = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect outer = rect();
    // For an 80 × 24 button the outer ring runs from (0, 0) to (79, 23) and the inner one from (1,
    // 1) to (78, 22).
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    if (sunken) {
        ring(outer, shadow, hilight);
        ring(inner, dkShadow, light);
    } else {
        ring(outer, light, dkShadow);
        ring(inner, hilight, shadow);
    }
}

void CSkinButton::DrawCaption(QPainter& painter, QRect box, const QColor& color) const
{
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    // Keep the pushed look in step with the pointer while the button is held.
    if (pressed_ && isEnabled()) {
        const bool over = rect().contains(lastPointer_);
        if (over != isDown()) {
            // setDown schedules another paint, so this pass stops before it draws a face that is
            // already out of date.
            setDown(over);
            return;
        }
    }
    QPainter painter(this);
    const QRect full = rect();
    QRect box = full.adjusted(2, 0, -2, 0);
    const QColor face = palette().color(QPalette::Button);
    switch (CurrentFace()) {
        case Face::Disabled:
            if (disabled_.isNull())
                painter.fillRect(full, face);
            else
                PaintState(painter, disabled_);
            if (border_) DrawEdge(painter, false);
            // The disabled caption looks engraved: a light copy first, then the disabled text
            // colour one pixel up and to the left, on top of it.
            DrawCaption(painter, box, palette().color(QPalette::Light));
            DrawCaption(painter, box.translated(-1, -1),
                        palette().color(QPalette::Disabled, QPalette::WindowText));
            return;
        case Face::Pressed:
            if (pushed_.isNull())
                painter.fillRect(full, face);
            else
                PaintState(painter, pushed_);
            // The caption moves one pixel right and down with the pressed face.
            box.translate(1, 1);
            if (border_) DrawEdge(painter, true);
            break;
        case Face::Hover:
            // No null check is needed, as CurrentFace gives Hover only when the image exists.
            PaintState(painter, hover_);
            if (border_) DrawEdge(painter, false);
            break;
        case Face::Normal:
            if (normal_.isNull())
                painter.fillRect(full, face);
            else
                PaintState(painter, normal_);
            if (border_) DrawEdge(painter, false);
            break;
    }
    DrawCaption(painter, box, textColor_);
}

}  // namespace ombrix::skin
