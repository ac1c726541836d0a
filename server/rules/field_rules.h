#pragma once
// Rules for the values stored in account and line records. Each Check* function returns done
// when the value is acceptable, otherwise a plain-English reason.

#include "core/common/utf8.h"

#include "core/common/value_or_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

// A field that passes its rule, or why it does not (plain English, for the operator).
using FieldCheck = common::ValueOrError<void, std::string>;
inline FieldCheck Refused(std::string why)
{
    return common::Unexpected(std::move(why));
}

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

FieldCheck CheckUserName(std::string_view name);
FieldCheck CheckPassword(std::string_view password);
FieldCheck CheckValidity(std::string_view date);
FieldCheck CheckBalance(std::string_view balance);
FieldCheck CheckServiceName(std::string_view name);
FieldCheck CheckLineName(std::string_view name);
FieldCheck CheckAddress(std::string_view address);
// Comma-separated decimal numbers such as "1,2"; what names the list in messages.
FieldCheck CheckNumberList(std::string_view list, std::string_view what);

}  // namespace ombrix::server
