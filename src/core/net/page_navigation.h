#pragma once
// Where a page shown inside the program (the news pane) may go by itself: web pages only. The
// address the program itself asked the view to show is the one exception (a local news file,
// say). A frame inside a page may also hold the browser's own blank, inline and in-memory
// documents; no frame may reach a file, a mail program or a scheme handler of the desktop.

#include <string_view>

namespace ombrix::net {

enum class PageFrame
{
    Main,  // the page itself
    Sub    // a frame inside it
};

// True when a page may navigate `frame` to `url`. `requested` is the address the program last
// asked for (empty: none).
bool PageMayNavigate(std::string_view url, PageFrame frame, std::string_view requested);

}  // namespace ombrix::net
