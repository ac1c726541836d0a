#pragma once
// Decoding of application/x-www-form-urlencoded bodies: "&" separates fields, "=" separates a
// name from its value, "+" stands for a space and "%XX" for the byte XX.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

// nullopt when a "%" is not followed by two hex digits. When a name repeats, the first value
// is kept.
std::optional<std::map<std::string, std::string>> ParseFormFields(std::string_view body);

}  // namespace ombrix::server
