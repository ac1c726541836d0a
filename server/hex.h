#pragma once
// Lowercase hexadecimal encoding of byte strings, as stored in password hashes and markers.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

std::string ToHex(std::string_view bytes);

// Returns nullopt when the text has odd length or a character outside [0-9a-fA-F].
std::optional<std::string> FromHex(std::string_view text);

}  // namespace ombrix::server
