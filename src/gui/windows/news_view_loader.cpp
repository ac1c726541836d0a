#include "gui/windows/news_view_loader.h"

#include "core/common/app_paths.h"
#include "core/common/trace.h"
#include "core/platform/shared_library.h"
#include "gui/news/news_view_module.h"
#include "gui/news/web_engine_conditions.h"

#include <map>
#include <string_view>

namespace ombrix::windows {
namespace {

void WriteTrace(const char* text, std::size_t size)
{
    common::Trace(std::string_view(text, size));
}

// The entry of the module at `path`, loaded once; nullptr when it cannot be. Only the
// user-interface thread makes views.
news::CreateNewsViewFunction EntryOf(const std::string& path)
{
    static std::map<std::string, news::CreateNewsViewFunction> entries;
    if (const auto known = entries.find(path); known != entries.end()) return known->second;
    news::CreateNewsViewFunction entry = nullptr;
    if (void* library = platform::LoadLibraryForGood(path.c_str()))
        platform::ResolveSymbol(library, news::kNewsViewEntry, entry);
    if (!entry) common::Trace("news pane: no browser view in " + path + "\n");
    entries.emplace(path, entry);
    return entry;
}

}  // namespace

QWidget* CreateInProcessNewsView(QWidget* parent, const std::string& url, const std::string& module)
{
    // A refusal would end the whole process once the engine starts: nothing is loaded then.
    if (const std::string_view refusal = news::WebEngineRefusal(news::CurrentWebEngineConditions());
        !refusal.empty()) {
        common::Trace("news pane: browser view not made (" + std::string(refusal) + ")\n");
        return nullptr;
    }
    const news::CreateNewsViewFunction entry =
        EntryOf(module.empty() ? common::InstalledFolder() + news::kNewsViewModuleFile : module);
    if (!entry) return nullptr;
    news::NewsViewHost host;
    host.url = url.c_str();
    host.trace = &WriteTrace;
    return entry(parent, &host);
}

}  // namespace ombrix::windows
