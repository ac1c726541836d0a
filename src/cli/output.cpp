#include "cli/output.h"

#include "core/common/terminal_text.h"

#include <iostream>

namespace ombrix::cli {

void PrintResult(const nlohmann::ordered_json& result, bool json)
{
    constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
    if (json) {
        std::cout << result.dump(-1, ' ', false, kReplace) << std::endl;
        return;
    }
    // The values are often the service's text: a terminal must see no control character.
    for (const auto& [key, value] : result.items()) {
        std::cout << common::TerminalSafeText(key) << ": "
                  << (value.is_string() ? common::TerminalSafeText(value.get<std::string>())
                                        : value.dump(-1, ' ', false, kReplace))
                  << '\n';
    }
    std::cout.flush();
}

}  // namespace ombrix::cli
