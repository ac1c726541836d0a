#include "core/text/text_codec.h"

#include "core/common/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace ombrix::platform {
namespace {

std::mutex g_codePageMutex;
std::string g_codePage = kDefaultCodePage;

// The length of the input to skip when a sequence does not decode or cannot be converted, given
// the rest of the input from there.
using BadInputLength = std::size_t (*)(std::string_view rest);

class Converter
{
public:
    Converter(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str()))
    {}
    ~Converter()
    {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input. In place of each input sequence that does not decode, or has no
    // form in the target, `replacement` (already in the target encoding) is written.
    std::string Run(std::string_view input, BadInputLength badInputLength,
                    std::string_view replacement)
    {
        std::string out;
        if (!ok()) return out;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end of the input.
            const std::size_t skip =
                std::clamp<std::size_t>(badInputLength(std::string_view(in, inLeft)), 1, inLeft);
            in += skip;
            inLeft -= skip;
            out.append(replacement);
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(handle_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t handle_;
};

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

std::size_t OneByte(std::string_view)
{
    return 1;
}

// Where the system has no converter for the code page: ASCII passes, the rest becomes "?".
std::string AsciiOnly(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        out.push_back(lead < 0x80 ? static_cast<char>(lead) : '?');
        i += common::Utf8CharacterLength(utf8.substr(i));
    }
    return out;
}

}  // namespace

bool SetAnsiCodePage(const std::string& name)
{
    if (name.empty()) return false;
    Converter probe("UTF-8", name);
    if (!probe.ok()) return false;
    std::lock_guard lock(g_codePageMutex);
    g_codePage = name;
    return true;
}

std::string AnsiCodePage()
{
    std::lock_guard lock(g_codePageMutex);
    return g_codePage;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    Converter converter("UTF-8", AnsiCodePage());
    return converter.Run(ansi, OneByte, kUtf8Replacement);
}

std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage)
{
    Converter converter(codePage, "UTF-8");
    if (!converter.ok()) return AsciiOnly(utf8);
    return converter.Run(utf8, common::Utf8CharacterLength, "?");
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    return Utf8ToCodePage(utf8, AnsiCodePage());
}

std::string Utf8ToAnsiLimited(std::string_view utf8, std::size_t maxBytes)
{
    std::string whole = Utf8ToAnsi(utf8);
    if (whole.size() <= maxBytes) return whole;
    // Character by character, until the next one would not fit.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = common::Utf8CharacterLength(utf8.substr(i));
        const std::string one = Utf8ToAnsi(utf8.substr(i, len));
        if (out.size() + one.size() > maxBytes) break;
        out += one;
        i += len;
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace ombrix::platform
