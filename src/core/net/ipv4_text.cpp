/*
 * Parses dotted IPv4 text strictly and builds the netmask and formatting helpers around the
 * resulting four numbers. Malformed text yields an empty optional; BeginsWith172 alone looks at
 * the raw prefix without parsing.
 */
#include "core/net/ipv4_text.h"

namespace ombrix::net {

std::optional<std::array<std::uint8_t, 4>> ParseDottedIpv4(std::string_view text)
{
    std::array<std::uint8_t, 4> numbers{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < numbers.size(); ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Reading at most four digits keeps value below 10000, so it cannot overflow, while a
        // fourth digit still shows up: "0001" is refused although its value is 1.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        numbers[part] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size()) return std::nullopt;
    return numbers;
}

bool IsDottedIpv4(std::string_view text)
{
    return ParseDottedIpv4(text).has_value();
}

std::optional<int> NetmaskPrefixLength(std::string_view mask)
{
    const auto numbers = ParseDottedIpv4(mask);
    if (!numbers) return std::nullopt;
    const std::uint32_t bits = (std::uint32_t{(*numbers)[0]} << 24) |
                               (std::uint32_t{(*numbers)[1]} << 16) |
                               (std::uint32_t{(*numbers)[2]} << 8) | (*numbers)[3];
    int length = 0;
    while (length < 32 && (bits & (0x80000000U >> length))) ++length;
    const std::uint32_t expected = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    if (bits != expected) return std::nullopt;
    return length;
}

std::string CanonicalIpv4(const std::array<std::uint8_t, 4>& numbers)
{
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

bool BeginsWith172(std::string_view address)
{
    return address.starts_with("172.");
}

}  // namespace ombrix::net
