#pragma once
// The link buttons' way into the browser: the user's default browser through xdg-open, started
// without a shell and detached from the program. Nothing is checked or reported.

#include <string_view>

namespace ombrix::windows {

void OpenWebPage(std::string_view url);

}  // namespace ombrix::windows
