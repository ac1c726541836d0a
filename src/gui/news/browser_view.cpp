#include "gui/news/browser_view.h"

#include "core/common/messages.h"
#include "core/service/build_settings.h"
#include "gui/news/news_page.h"
#include "gui/windows/news_link_pane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <atomic>
#include <string>

namespace ombrix::news {
namespace {

std::atomic<int> g_live{0};

}  // namespace

CHtmlWeb::CHtmlWeb(QWidget* parent)
    : QWidget(parent),
      stack_(new QStackedLayout(this)),
      profile_(new QWebEngineProfile(this)),
      view_(new QWebEngineView(this)),
      page_(new NewsPage(profile_, view_)),
      linkPage_(service::CurrentBuildSettings().newsPage)
{
    view_->setPage(page_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(view_);
    connect(view_->page(), &QWebEnginePage::loadingChanged, this, &CHtmlWeb::OnLoading);
    // The view draws and takes its input in a child widget of the engine's, made anew at
    // times; the application's filter sees the user's clicks in any of them first.
    qApp->installEventFilter(this);
    ++g_live;
}

CHtmlWeb::~CHtmlWeb()
{
    qApp->removeEventFilter(this);
    // The engine wants a profile's pages gone before the profile.
    delete view_;
    view_ = nullptr;
    delete profile_;
    --g_live;
}

void CHtmlWeb::ShowPage(std::string_view url)
{
    const std::string address =
        url.empty() ? service::CurrentBuildSettings().newsPage : std::string(url);
    const QUrl page(QString::fromStdString(address));
    // Set before the load, because the page's navigation check compares against it; with a stale
    // address the new one could be refused.
    page_->SetRequested(page);
    view_->load(page);
}

bool CHtmlWeb::ShowsFallback() const
{
    return fallback_ && stack_->currentWidget() == fallback_;
}

void CHtmlWeb::OnLoading(const QWebEngineLoadingInfo& info)
{
    // The engine reports a failed load (and then shows its own English error page); an HTTP
    // error status arrives as a failure of its own domain or as an error page.
    const bool failed =
        info.status() == QWebEngineLoadingInfo::LoadFailedStatus ||
        (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.isErrorPage());
    if (failed) {
        if (!fallback_) {
            fallback_ = new windows::NewsLinkPane(linkPage_, this, common::kNewsFailedText);
            stack_->addWidget(fallback_);
        }
        stack_->setCurrentWidget(fallback_);
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        stack_->setCurrentWidget(view_);
    }
}

bool CHtmlWeb::eventFilter(QObject* watched, QEvent* event)
{
    // Only real input reaches the filter: a page's script clicks inside the renderer.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (widget && (widget == view_ || view_->isAncestorOf(widget)) &&
            (button == Qt::LeftButton || button == Qt::MiddleButton))
            page_->UserClicked();
    }
    return QWidget::eventFilter(watched, event);
}

int CHtmlWeb::LiveCount()
{
    return g_live.load();
}

}  // namespace ombrix::news
