#include "core/common/terminal_text.h"

#include "core/common/utf8.h"

namespace ombrix::common {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned value)
{
    out.push_back(kHexDigits[(value >> 4) & 0xF]);
    out.push_back(kHexDigits[value & 0xF]);
}

}  // namespace

std::string TerminalSafeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Every round takes at least one byte: bounded by the text's length.
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text[0]);
        const std::size_t length = WellFormedUtf8Length(text);
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            out += "\\x";
            AppendHex(out, lead);
            text.remove_prefix(1);
            continue;
        }
        // C1 controls are C2 80 to C2 9F in UTF-8.
        if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
            out += "\\u{";
            AppendHex(out, static_cast<unsigned char>(text[1]));
            out.push_back('}');
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace ombrix::common
