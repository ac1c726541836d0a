#include "gui/framework/box_caption.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace ombrix::framework {
namespace {

constexpr int kCaptionHeight = 26;
const QColor kCaptionColour(28, 63, 122);  // the skin's title blue
const QColor kBorderColour(16, 38, 78);

// Paints the caption bar and the border over the box's top margin, and moves the box when the
// bar is dragged.
class CaptionPainter final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QWidget*>(watched);
        if (!box) return false;
        if (event->type() == QEvent::Paint) {
            QPainter painter(box);
            const QRect bar(0, 0, box->width(), kCaptionHeight);
            painter.fillRect(bar, kCaptionColour);
            painter.setPen(Qt::white);
            QFont font = box->font();
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(bar.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             box->windowTitle());
            painter.setPen(kBorderColour);
            painter.drawRect(box->rect().adjusted(0, 0, -1, -1));
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton && press->position().y() < kCaptionHeight) {
                if (QWindow* window = box->windowHandle()) window->startSystemMove();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

bool BoxesDrawTheirCaption()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void DrawOwnCaption(QDialog& box)
{
    box.setWindowFlag(Qt::FramelessWindowHint, true);
    // The box's layout keeps clear of the bar.
    const QMargins margins = box.contentsMargins();
    box.setContentsMargins(margins.left() + 1, margins.top() + kCaptionHeight, margins.right() + 1,
                           margins.bottom() + 1);
    box.installEventFilter(new CaptionPainter(&box));
}

}  // namespace ombrix::framework
