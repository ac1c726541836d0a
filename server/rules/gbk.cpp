#include "server/rules/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace ombrix::server {
namespace {

// Length of the UTF-8 sequence that starts with this byte; 1 for bytes that cannot start one, so
// that a bad byte is skipped on its own.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// How many bytes to drop for one unconvertible character at the start of the text: the whole
// sequence when it is well formed, otherwise the lead byte and the continuation bytes after it.
std::size_t BadCharacterLength(std::string_view text)
{
    const std::size_t expected = SequenceLength(static_cast<unsigned char>(text[0]));
    std::size_t length = 1;
    while (length < expected && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

class IconvHandle
{
public:
    IconvHandle() : handle_(iconv_open("GBK", "UTF-8")) {}
    ~IconvHandle()
    {
        if (valid()) iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Fallback when the system has no GBK converter: ASCII passes through, the rest becomes "?".
std::string AsciiOnly(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
        } else {
            out.push_back('?');
            i += BadCharacterLength(utf8.substr(i));
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8)
{
    IconvHandle converter;
    if (!converter.valid()) return AsciiOnly(utf8);

    std::string out;
    char buffer[256];
    std::size_t position = 0;
    // Every pass either consumes input or emits a replacement, so the input size bounds the loop.
    for (std::size_t pass = 0; pass <= utf8.size() * 2 + 2 && position < utf8.size(); ++pass) {
        char* inPtr = const_cast<char*>(utf8.data() + position);
        std::size_t inLeft = utf8.size() - position;
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t result = iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = (result == static_cast<std::size_t>(-1)) ? errno : 0;
        out.append(buffer, sizeof(buffer) - outLeft);
        position = utf8.size() - inLeft;
        if (error == EILSEQ || error == EINVAL) {
            out.push_back('?');
            if (position >= utf8.size()) break;
            position += BadCharacterLength(utf8.substr(position));
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return out;
}

bool FitsGbk(std::string_view utf8)
{
    // "?" is a single byte in GBK and never the second byte of a pair (those start at 0x40), so
    // the conversion added one exactly when the counts differ.
    const std::string gbk = Utf8ToGbk(utf8);
    return std::count(gbk.begin(), gbk.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

}  // namespace ombrix::server
