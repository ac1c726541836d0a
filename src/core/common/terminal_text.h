#pragma once
// Text of others (the service's names and messages) made safe to print on a terminal: a
// terminal obeys control characters, so a reply could set its title or clear its screen.

#include <string>
#include <string_view>

namespace ombrix::common {

// `text` with every control character spelled out: C0 (line breaks included), DEL and bytes
// that are no well-formed UTF-8 as \xNN, C1 (U+0080 to U+009F) as \u{NN}. Everything else,
// Chinese included, stays as it is.
std::string TerminalSafeText(std::string_view text);

}  // namespace ombrix::common
