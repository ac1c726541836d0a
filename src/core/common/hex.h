#pragma once
// Lowercase hexadecimal text of byte strings, as the saved account keeps its cipher text and the
// service its password hashes and markers.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::common {

std::string ToHex(std::string_view bytes);

// Returns nullopt when the text has odd length or a character outside [0-9a-fA-F].
std::optional<std::string> FromHex(std::string_view text);

}  // namespace ombrix::common
