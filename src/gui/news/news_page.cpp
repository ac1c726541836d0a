/*
 * Decides where the news page may navigate and which new-window requests reach the user's browser.
 * Both constructors run Configure, which feeds hovered links to clicks_ and routes window requests
 * to OnNewWindow. An accepted request leaves through windows::OpenWebPage; a refused one is only
 * traced.
 */
#include "gui/news/news_page.h"

#include "core/common/trace.h"
#include "core/net/http_url.h"
#include "core/net/page_navigation.h"
#include "gui/windows/web_page.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include <string>

namespace ombrix::news {
namespace {

// Hovered links and requested addresses both pass through this one encoding, so the gate can
// compare them as plain strings.
std::string Text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

NewsPage::NewsPage(QObject* parent) : QWebEnginePage(parent)
{
    Configure();
}

NewsPage::NewsPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    Configure();
}

void NewsPage::Configure()
{
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        // The url is empty once the pointer leaves a link, so a click made then carries no link
        // and opens nothing.
        clicks_.Hovered(url.isEmpty() ? std::string() : Text(QUrl(url)));
    });
    // Nobody takes the request in (openIn): no window is made and nothing is loaded here.
    connect(this, &QWebEnginePage::newWindowRequested, this, &NewsPage::OnNewWindow);
}

bool NewsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const std::string address = Text(url);
    const std::string requested = requested_.isEmpty() ? std::string() : Text(requested_);
    if (net::PageMayNavigate(address, isMainFrame ? net::PageFrame::Main : net::PageFrame::Sub,
                             requested))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    common::Trace("news pane: not opened (not an http or https address): " + address + "\n");
    return false;
}

void NewsPage::OnNewWindow(QWebEngineNewWindowRequest& request)
{
    const std::string address = Text(request.requestedUrl());
    std::string_view refusal;
    // Take comes last because its success uses the click up: a mailto: request stops at the second
    // check and leaves the click unspent.
    if (!request.isUserInitiated())
        refusal = "not asked for by the user";
    else if (!net::IsWebPageAddress(address))
        refusal = "not an http or https address";
    else
        refusal = clicks_.Take(address);
    if (!refusal.empty()) {
        common::Trace("news pane: new window not opened (" + std::string(refusal) +
                      "): " + address + "\n");
        return;
    }
    windows::OpenWebPage(address);
}

}  // namespace ombrix::news
