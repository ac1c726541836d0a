#pragma once
// The link buttons' way into the browser: the user's default browser through xdg-open, started
// without a shell and detached from the program. Only http and https addresses are opened;
// anything else is left out and noted in the trace. Nothing is reported to the user.

#include <string_view>

namespace ombrix::windows {

void OpenWebPage(std::string_view url);

}  // namespace ombrix::windows
