#pragma once
// Bytes written out by hand as hexadecimal digits, so that a test can hold a file or a message
// exactly as another program writes it. Blanks between the digits are ignored.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::test {

inline std::string HexBytes(std::string_view hex)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("not a hexadecimal digit");
    };
    std::string bytes;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n') continue;
        if (high < 0) {
            high = digit(c);
        } else {
            bytes.push_back(static_cast<char>(high * 16 + digit(c)));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hexadecimal digits");
    return bytes;
}

inline std::vector<std::uint8_t> HexOctets(std::string_view hex)
{
    const std::string bytes = HexBytes(hex);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace ombrix::test
