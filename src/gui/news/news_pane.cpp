#include "gui/news/news_pane.h"

#include "core/service/build_settings.h"
#include "gui/news/browser_view.h"
#include "gui/news/web_engine_conditions.h"
#include "gui/windows/news_link_pane.h"

#include <QCoreApplication>
#include <QWidget>

#include <unistd.h>

namespace ombrix::news {

void PrepareNewsPane()
{
    // Chromium refuses its sandbox to root and then ends the process; root (tests, the demo
    // in a container) runs the engine without it. Every other user keeps the sandbox.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only effective before the application exists; Qt warns otherwise.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWidget* CreateNewsPane(QWidget* parent, const QRect& rect)
{
    QWidget* pane = nullptr;
    if (WebEngineRefusal(CurrentWebEngineConditions()).empty()) {
        auto* web = new CHtmlWeb(parent);
        web->ShowPage({});
        pane = web;
    } else {
        pane = new windows::CNewsLinkPane(service::CurrentBuildSettings().newsPage, parent);
    }
    pane->setGeometry(rect);
    pane->show();
    return pane;
}

}  // namespace ombrix::news
