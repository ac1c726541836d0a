#pragma once
// An IPv4 address held as one number, the first number of its dotted text in the high byte.

#include <cstdint>
#include <string>

namespace ombrix::platform {

struct Ipv4Address
{
    std::uint32_t value = 0;

    friend bool operator==(Ipv4Address, Ipv4Address) = default;
};

inline Ipv4Address MakeIpv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return {(std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d};
}

// "a.b.c.d" without leading zeros.
inline std::string Ipv4Text(Ipv4Address address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text += '.';
        text += std::to_string((address.value >> shift) & 0xFF);
    }
    return text;
}

}  // namespace ombrix::platform
