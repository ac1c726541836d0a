#include "gui/windows/news_pane_slot.h"

#include <QTimer>

#include <utility>

namespace ombrix::windows {

NewsPaneSlot::NewsPaneSlot(QWidget& window, Factory factory, std::function<QRect()> area)
    : window_(window), factory_(std::move(factory)), area_(std::move(area))
{}

NewsPaneSlot::~NewsPaneSlot()
{
    Destroy();
}

bool NewsPaneSlot::OnScreen() const
{
    return window_.isVisible() && !window_.isMinimized();
}

void NewsPaneSlot::Destroy()
{
    delete pane_.data();
    pane_ = nullptr;
}

void NewsPaneSlot::Refresh()
{
    Destroy();
    wanted_ = true;
    // The page is loaded only in a window on screen: a hidden one makes it when it is shown.
    if (!OnScreen()) return;
    QTimer::singleShot(0, &window_, [this] {
        if (!wanted_ || pane_ || !OnScreen()) return;
        wanted_ = false;
        if (factory_) pane_ = factory_(&window_, area_ ? area_() : QRect());
    });
}

void NewsPaneSlot::WindowOnScreen()
{
    if (wanted_ && !pane_) Refresh();
}

void NewsPaneSlot::WindowOffScreen()
{
    if (!pane_) return;
    Destroy();
    wanted_ = true;
}

}  // namespace ombrix::windows
