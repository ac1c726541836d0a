#pragma once
// The news pane inside the process that shows it: PrepareNewsPane before the QApplication
// exists (ombrix-news does, the pane's tests do), then CreateNewsPane for a pane in a window of
// that process. Where the browser engine cannot start, the pane is a link to the news page
// instead, so the window works without it. The client itself takes ombrix-news's window in
// (NewsPaneHost) on X, and on Wayland loads the view's module (news_view_module.h) with the
// first pane.

#include <QRect>

class QWidget;

namespace ombrix::news {

// Call once, before the QApplication is constructed: the browser view draws through an OpenGL
// context shared with Qt's, and a process of root runs it without the sandbox.
void PrepareNewsPane();

// A visible child of `parent` at `rect`, already loading the news page: a CHtmlWeb, or a
// NewsLinkPane when the engine would refuse to start. The parent owns it.
QWidget* CreateNewsPane(QWidget* parent, const QRect& rect);

}  // namespace ombrix::news
