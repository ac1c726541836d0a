#pragma once
// The browser view as a module of its own (modules/ombrix-news-view.so in the program folder) for a
// client that shows the news page in its own process: where another program's window cannot be
// taken in (Wayland), the client loads the module the first time a pane is shown, and the
// browser engine comes with it; a client that never loads it never loads the engine. The module
// keeps nothing of the client's state: what the view needs (the address, the trace) comes in
// through NewsViewHost. Plain types only cross the boundary, so no exception and no library
// object of ours does.

#include <cstddef>

class QWidget;

namespace ombrix::news {

// Bumped whenever NewsViewHost or the entry's meaning changes; a module of another version is
// not used.
inline constexpr int kNewsViewModuleVersion = 1;
// Below the program folder: in a folder of its own, since a shared object directly in a folder of
// /usr/lib would have the package call ldconfig for it.
inline constexpr const char* kNewsViewModuleFile = "modules/ombrix-news-view.so";
inline constexpr const char* kNewsViewEntry = "ombrix_create_news_view";

struct NewsViewHost
{
    int version = kNewsViewModuleVersion;
    // The page to show (the news page of the client's settings).
    const char* url = nullptr;
    // The client's trace; the view's refusals are written there. nullptr: nothing is written.
    void (*trace)(const char* text, std::size_t size) = nullptr;
};

// The module's entry: a CHtmlWeb child of `parent` already loading host->url, or nullptr when
// the engine would refuse to start in this process (see web_engine_conditions.h) or the host is
// of another version. The parent owns the view; destroying it ends its page and renderer.
using CreateNewsViewFunction = QWidget* (*)(QWidget* parent, const NewsViewHost* host);

}  // namespace ombrix::news
