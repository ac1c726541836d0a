#pragma once
// The user's public address as the address lookup page tells it: the text between the first
// "[" after the reply's first byte and the next "]".

#include <string>
#include <string_view>

namespace ombrix::session {

inline constexpr std::size_t kLookupHeaderBytes = 100;
inline constexpr std::size_t kLookupBodyBytes = 300;
inline constexpr std::size_t kPublicAddressBytes = 49;

// The address text of a reply body (ANSI code page, converted to UTF-8); empty when the body
// has no "[" after its first byte.
std::string PublicAddressFromReply(std::string_view body);

// Fetches the lookup page (GET) and returns the address it shows; empty when the page cannot
// be fetched or shows none. Blocks its thread for as long as the exchange takes.
std::string LookUpPublicAddress(std::string_view url);

}  // namespace ombrix::session
