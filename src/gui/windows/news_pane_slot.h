#pragma once
// The main window's news pane over the window's life: one pane at a time, made only while the
// window is on screen, so that the page (and, on Wayland, the browser engine's page and renderer
// in the client itself) is never kept for a window the user cannot see. A pane is destroyed when
// the window is hidden (in the notification area) or minimised and made anew when the window
// comes back; a refresh (after the game and line dialogs, a connection) replaces it.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace ombrix::windows {

class NewsPaneSlot
{
public:
    // Makes the pane, a visible child of `parent` in `area`.
    using Factory = std::function<QWidget*(QWidget* parent, const QRect& area)>;

    // `area` says where the pane goes when it is made; an empty factory makes no pane.
    NewsPaneSlot(QWidget& window, Factory factory, std::function<QRect()> area);
    ~NewsPaneSlot();
    NewsPaneSlot(const NewsPaneSlot&) = delete;
    NewsPaneSlot& operator=(const NewsPaneSlot&) = delete;

    // Replaces the pane: a new one once the event loop turns if the window is on screen,
    // otherwise when it comes on screen.
    void Refresh();
    // The window came on screen (shown, restored): the pane it lost comes back.
    void WindowOnScreen();
    // The window left the screen (hidden, minimised): the pane goes and is wanted back.
    void WindowOffScreen();
    // The pane goes for good (the window ends).
    void Destroy();

    QWidget* Pane() const { return pane_; }

private:
    bool OnScreen() const;

    QWidget& window_;
    Factory factory_;
    std::function<QRect()> area_;
    QPointer<QWidget> pane_;
    // A pane is wanted but the window is off screen: it is made when the window comes back.
    bool wanted_ = false;
};

}  // namespace ombrix::windows
