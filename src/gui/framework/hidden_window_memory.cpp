#include "gui/framework/hidden_window_memory.h"

#include "core/platform/resident_pages.h"

#include <QEvent>
#include <QPixmapCache>

namespace ombrix::framework {
namespace {

void ReleaseForHiddenWindows()
{
    QPixmapCache::clear();
    platform::ReleaseIdlePages();
}

}  // namespace

HiddenWindowMemory::HiddenWindowMemory(QWidget& window, std::chrono::milliseconds delay,
                                       Release release)
    : QObject(&window),
      window_(&window),
      release_(release ? std::move(release) : ReleaseForHiddenWindows)
{
    timer_.setSingleShot(true);
    // To the second: the release may share a wake-up with whatever else is due then.
    timer_.setTimerType(Qt::VeryCoarseTimer);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &HiddenWindowMemory::ReleaseIfHidden);
    window.installEventFilter(this);
}

bool HiddenWindowMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        if (event->type() == QEvent::Hide)
            timer_.start();
        else if (event->type() == QEvent::Show)
            timer_.stop();
    }
    return QObject::eventFilter(watched, event);
}

void HiddenWindowMemory::ReleaseIfHidden()
{
    if (!window_ || window_->isVisible()) return;
    ++releases_;
    release_();
}

}  // namespace ombrix::framework
