/*
 * Checks, measures and cuts text against size limits, and holds two small helpers for reading
 * numbers and comparing names. Measuring and cutting step from lead byte to lead byte, charging
 * two UTF-16 units for a four-byte sequence and one for the rest; continuation bytes are not
 * examined. No state is kept between calls.
 */
#include "core/common/text.h"

#include "core/common/utf8.h"

#include <algorithm>
#include <limits>

namespace ombrix::common {

bool ToUtf8(std::string& out, std::size_t capacity, std::u16string_view text)
{
    out.clear();
    std::string converted = Utf16ToUtf8(text);
    // The extra byte is for the terminating zero: three bytes of text need a capacity of 4, and a
    // capacity of 0 fails even for an empty text.
    if (converted.size() + 1 > capacity) return false;
    out = std::move(converted);
    return true;
}

std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string_view CutToUtf16Units(std::string_view utf8, std::size_t units)
{
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The clamp keeps a sequence cut off at the end from carrying i past the text.
        const std::size_t len =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::size_t cost = len == 4 ? 2 : 1;
        if (used + cost > units) break;
        used += cost;
        i += len;
    }
    return utf8.substr(0, i);
}

std::string TruncatedToUtf16Units(std::string_view utf8, std::size_t units)
{
    return std::string(CutToUtf16Units(utf8, units));
}

long long LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before the multiplication, since signed overflow is undefined. At
        // 922337203685477580 a digit 7 still fits and gives kMax, while 8 saturates. The negative
        // limit is -kMax, one above the type's minimum.
        if (value > (kMax - digit) / 10) return negative ? -kMax : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace ombrix::common
