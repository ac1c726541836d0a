#pragma once
// Checks of IPv4 address texts as the route helper accepts them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::net {

// The four numbers of a dotted IPv4 text: four decimal numbers 0 ... 255 of one to three
// digits each, separated by single dots, with nothing before, between or after them.
std::optional<std::array<std::uint8_t, 4>> ParseDottedIpv4(std::string_view text);

bool IsDottedIpv4(std::string_view text);

// The prefix length of a netmask: a dotted IPv4 text whose bits are ones followed by zeros.
std::optional<int> NetmaskPrefixLength(std::string_view mask);

// The dotted text of the numbers, without leading zeros ("010.1.1.1" becomes "10.1.1.1").
std::string CanonicalIpv4(const std::array<std::uint8_t, 4>& numbers);

// True when the text begins with exactly "172.".
bool BeginsWith172(std::string_view address);

}  // namespace ombrix::net
