#pragma once
// Rules for the values stored in account and line records. Each Check* function returns an
// empty string when the value is acceptable, otherwise a plain-English reason.

#include "core/common/utf8.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

inline constexpr std::size_t kMaxUserNameBytes = 127;
inline constexpr std::size_t kMaxPasswordBytes = 127;
inline constexpr std::size_t kMaxServiceNameBytes = 127;
inline constexpr std::size_t kMaxLineNameBytes = 127;
inline constexpr std::size_t kMaxAddressBytes = 253;
inline constexpr std::size_t kMaxNumberListBytes = 255;

// Well-formed UTF-8, as the client's text helpers read it.
using common::IsValidUtf8;

// A whole decimal integer (optional leading "-") within [min, max].
std::optional<int> ParseInteger(std::string_view text, int min, int max);

std::string CheckUserName(std::string_view name);
std::string CheckPassword(std::string_view password);
std::string CheckValidity(std::string_view date);
std::string CheckBalance(std::string_view balance);
std::string CheckServiceName(std::string_view name);
std::string CheckLineName(std::string_view name);
std::string CheckAddress(std::string_view address);
// Comma-separated decimal numbers such as "1,2"; what names the list in messages.
std::string CheckNumberList(std::string_view list, std::string_view what);

}  // namespace ombrix::server
