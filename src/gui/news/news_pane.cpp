#include "gui/news/news_pane.h"

#include "core/service/build_settings.h"
#include "gui/news/browser_view.h"
#include "gui/news/web_engine_conditions.h"
#include "gui/windows/news_link_pane.h"

#include <QWidget>

namespace ombrix::news {

void PrepareNewsPane()
{
    // Root (tests, the demo in a container) runs the engine without Chromium's sandbox.
    PrepareWebEngine();
}

QWidget* CreateNewsPane(QWidget* parent, const QRect& rect)
{
    QWidget* pane = nullptr;
    if (WebEngineRefusal(CurrentWebEngineConditions()).empty()) {
        auto* web = new CHtmlWeb(parent);
        web->ShowPage({});
        pane = web;
    } else {
        pane = new windows::NewsLinkPane(service::CurrentBuildSettings().newsPage, parent);
    }
    pane->setGeometry(rect);
    pane->show();
    return pane;
}

}  // namespace ombrix::news
