#include "cli/message_output.h"

#include "core/common/terminal_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ombrix::cli {

void PrintMessage(std::string_view text)
{
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // A box's line breaks stay; any other control character (the service's text may hold one)
    // is spelled out.
    std::string shown;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (start > 0) shown.push_back('\n');
        shown += common::TerminalSafeText(text.substr(start, end - start));
        start = end + 1;
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
}

}  // namespace ombrix::cli
