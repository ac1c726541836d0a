// The entry of ombrix-news-view.so (see news_view_module.h). The module has its own copies of
// the few parts of ours that the view uses; the trace is the only state they share with the
// client, and it is forwarded to the client's.

#include "gui/news/news_view_module.h"

#include "core/common/trace.h"
#include "gui/news/browser_view.h"
#include "gui/news/web_engine_conditions.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace ombrix::news {
namespace {

class ForwardedTrace : public common::TraceSink
{
public:
    explicit ForwardedTrace(void (*write)(const char*, std::size_t)) : write_(write) {}
    void Write(std::string_view text) override { write_(text.data(), text.size()); }

private:
    void (*write_)(const char*, std::size_t);
};

}  // namespace
}  // namespace ombrix::news

extern "C" __attribute__((visibility("default"))) QWidget* ombrix_create_news_view(
    QWidget* parent, const ombrix::news::NewsViewHost* host)
{
    using namespace ombrix;
    if (!host || host->version != news::kNewsViewModuleVersion || !host->url) return nullptr;
    if (host->trace)
        common::SetTraceSink(std::make_shared<news::ForwardedTrace>(host->trace));
    else
        common::SetTraceSink(nullptr);
    if (const std::string_view refusal = news::WebEngineRefusal(news::CurrentWebEngineConditions());
        !refusal.empty()) {
        common::Trace("news pane: browser view not made (" + std::string(refusal) + ")\n");
        return nullptr;
    }
    auto* view = new news::CHtmlWeb(parent);
    // The module's build settings are its own defaults: the link goes where the page is.
    view->SetLinkPage(host->url);
    view->ShowPage(host->url);
    return view;
}

// The entry's type is the one the client casts the symbol to.
static_assert(
    std::is_same_v<decltype(&ombrix_create_news_view), ombrix::news::CreateNewsViewFunction>);
