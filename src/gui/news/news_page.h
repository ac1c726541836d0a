#pragma once
// The news pane's page: it goes only where net::PageMayNavigate allows (web pages, and the
// address the program asked for), and a link meant for a new window opens in the user's
// browser only when it is a web page and the user clicked that very link (ClickedLinkGate):
// the page's scripts may open no window themselves (JavascriptCanOpenWindows is off) and can
// make no click of theirs open one. Everything refused is noted in the trace, so no page of the
// service can start a file, a mail program or a scheme handler of the desktop, nor open the
// browser unasked.

#include "gui/news/clicked_link.h"

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

namespace ombrix::news {

class NewsPage : public QWebEnginePage
{
public:
    explicit NewsPage(QObject* parent = nullptr);
    // A page of `profile`, which must outlive it.
    NewsPage(QWebEngineProfile* profile, QObject* parent);

    // The address the program itself is about to show; allowed whatever its scheme.
    void SetRequested(const QUrl& url) { requested_ = url; }
    // The user released a mouse button over the page's view (the view's input, seen before
    // the page gets it).
    void UserClicked() { clicks_.Clicked(); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void Configure();
    void OnNewWindow(QWebEngineNewWindowRequest& request);

    QUrl requested_;
    ClickedLinkGate clicks_;
};

}  // namespace ombrix::news
