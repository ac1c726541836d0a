#pragma once
// The news pane's page: it goes only where net::PageMayNavigate allows (web pages, and the
// address the program asked for), and a link meant for a new window opens in the user's
// browser when it is a web page. Everything refused is noted in the trace, so no page of the
// service can start a file, a mail program or a scheme handler of the desktop.

#include <QUrl>
#include <QWebEnginePage>

namespace ombrix::news {

class CNewsPage : public QWebEnginePage
{
public:
    explicit CNewsPage(QObject* parent = nullptr);

    // The address the program itself is about to show; allowed whatever its scheme.
    void SetRequested(const QUrl& url) { requested_ = url; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl requested_;
};

}  // namespace ombrix::news
