#include "command_line/usage_text.h"

#include <algorithm>
#include <vector>

namespace ombrix::command_line {
namespace {

std::string Bare(const Option& option)
{
    std::string text = "--" + std::string(option.name);
    if (option.takes == Takes::Value) text += " " + std::string(option.value);
    if (option.takes == Takes::OptionalValue) text += " [" + std::string(option.value) + "]";
    return text;
}

// The options as the pieces a line may break between.
std::vector<std::string> Pieces(std::span<const Option> options)
{
    std::vector<std::string> pieces;
    for (auto option = options.begin(); option != options.end(); ++option) {
        if (option->group.empty()) {
            pieces.push_back(option->need == Need::Required ? Bare(*option)
                                                            : "[" + Bare(*option) + "]");
            continue;
        }
        const auto sameGroup = [&](const Option& o) { return o.group == option->group; };
        if (std::find_if(options.begin(), option, sameGroup) != option) continue;
        std::string alternatives;
        std::size_t count = 0;
        bool required = false;
        for (const Option& o : options) {
            if (!sameGroup(o)) continue;
            alternatives += (count++ ? " | " : "") + Bare(o);
            required = required || o.need == Need::Required;
        }
        if (!required) {
            pieces.push_back("[" + alternatives + "]");
        } else {
            pieces.push_back(count > 1 ? "(" + alternatives + ")" : alternatives);
        }
    }
    return pieces;
}

}  // namespace

std::string UsageLine(std::string_view indent, std::string_view head,
                      std::span<const Option> options, std::string_view words, std::size_t width)
{
    std::vector<std::string> pieces = Pieces(options);
    if (!words.empty()) pieces.emplace_back(words);
    std::string text = std::string(indent) + std::string(head);
    const std::string continuation = std::string(indent) + "      ";
    std::size_t lineStart = 0;
    for (const std::string& piece : pieces) {
        if (text.size() - lineStart + 1 + piece.size() > width) {
            text += "\n";
            lineStart = text.size();
            text += continuation + piece;
        } else {
            text += " " + piece;
        }
    }
    return text + "\n";
}

}  // namespace ombrix::command_line
