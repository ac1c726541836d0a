#include "gui/news/news_page.h"

#include "core/common/trace.h"
#include "core/net/http_url.h"
#include "core/net/page_navigation.h"
#include "gui/windows/web_page.h"

#include <string>

namespace ombrix::news {
namespace {

std::string Text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// Stands in for the new window a link asks for: it takes the link's address, hands a web page
// to the browser, and never shows or loads anything itself.
class CNewWindowCatcher : public QWebEnginePage
{
public:
    explicit CNewWindowCatcher(QObject* parent) : QWebEnginePage(parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override
    {
        const std::string address = Text(url);
        if (type == NavigationTypeLinkClicked && net::IsWebPageAddress(address))
            windows::OpenWebPage(address);
        else
            common::Trace("news pane: new window not opened: " + address + "\n");
        deleteLater();
        return false;
    }
};

}  // namespace

CNewsPage::CNewsPage(QObject* parent) : QWebEnginePage(parent) {}

bool CNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const std::string address = Text(url);
    const std::string requested = requested_.isEmpty() ? std::string() : Text(requested_);
    if (net::PageMayNavigate(address, isMainFrame ? net::PageFrame::Main : net::PageFrame::Sub,
                             requested))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    common::Trace("news pane: not opened (not an http or https address): " + address + "\n");
    return false;
}

QWebEnginePage* CNewsPage::createWindow(WebWindowType)
{
    return new CNewWindowCatcher(this);
}

}  // namespace ombrix::news
