/*
 * Decodes, checks and encodes UTF-8 by bit arithmetic, without shared state. WellFormedUtf8Length
 * is the strict test on which validation and the conversion to UTF-16 rest: both advance by the
 * length it returns and take 0 as a broken byte. The conversion back pairs the surrogates itself
 * and hands whole code points to AppendUtf8.
 */
#include "core/common/utf8.h"

namespace ombrix::common {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    // Continuation bytes have the bit form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

// Picks the shortest form by range: U+20AC takes three bytes, E2 82 AC. Surrogates are not
// filtered here, so the caller must replace them first.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead)
{
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so these
    // bytes fall through to 1.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

std::size_t Utf8CharacterLength(std::string_view text)
{
    if (text.empty()) return 0;
    const std::size_t expected = Utf8SequenceLength(static_cast<unsigned char>(text[0]));
    std::size_t length = 1;
    // Stops at the first byte that is no continuation: E2 82 41 yields 2, which leaves 41 to be
    // read as a character of its own.
    while (length < expected && length < text.size() &&
           IsContinuation(static_cast<unsigned char>(text[length])))
        ++length;
    return length;
}

std::size_t WellFormedUtf8Length(std::string_view text)
{
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = Utf8SequenceLength(lead);
    // A length of 1 also stands for bytes that cannot lead a sequence; only ASCII passes.
    if (length == 1) return lead < 0x80 ? 1 : 0;
    if (length > text.size()) return 0;
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code points
    // above U+10FFFF (F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[k]))) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = WellFormedUtf8Length(text.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = WellFormedUtf8Length(utf8.substr(i));
        // Moves on by a single byte, so that a good character after a broken one is kept: E2 82 41
        // becomes U+FFFD, U+FFFD, 'A'.
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The shift leaves just the lead byte's payload bits: mask 1F for two bytes, 0F for three,
        // 07 for four.
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is F600: its top ten bits give D83D, its low ten DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Three bytes per unit is the most that can be needed, as a surrogate pair takes four bytes
    // for two units.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, high || low ? kReplacement : char32_t(unit));
        }
    }
    return out;
}

}  // namespace ombrix::common
