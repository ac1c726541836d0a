#include "gui/news/browser_view.h"

#include "core/service/build_settings.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <atomic>
#include <string>

namespace ombrix::news {
namespace {

std::atomic<int> g_live{0};

}  // namespace

CHtmlWeb::CHtmlWeb(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    ++g_live;
}

CHtmlWeb::~CHtmlWeb()
{
    --g_live;
}

void CHtmlWeb::ShowPage(std::string_view url)
{
    const std::string address =
        url.empty() ? service::CurrentBuildSettings().newsPage : std::string(url);
    view_->load(QUrl(QString::fromStdString(address)));
}

int CHtmlWeb::LiveCount()
{
    return g_live.load();
}

}  // namespace ombrix::news
