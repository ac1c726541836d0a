/*
 * Converts text between UTF-8 and a code page that can be changed while the program runs. The
 * page's name is the only changing state that calls share: a mutex guards it, and each conversion
 * works from a copy and opens its own iconv handles, so no handle passes between threads. Input
 * that does not convert becomes a replacement and the rest goes on, but a conversion that iconv
 * cannot open gives an empty text. Latin-1 is computed directly, without iconv.
 */
#include "core/platform/text_codec.h"

#include "core/common/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace ombrix::platform {
namespace {

std::mutex g_codePageMutex;
std::string g_codePage = kDefaultCodePage;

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

    // Converts the whole input. An input sequence that does not decode is skipped by
    // `badInputStep` bytes and `replacement` (already in the target encoding) is written.
    std::string Run(std::string_view input, std::size_t badInputStep, std::string_view replacement,
                    bool* replaced = nullptr)
    {
        std::string out;
        if (!ok()) return out;
        // Back to the initial shift state, since Utf8ToAnsi runs one converter many times.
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
            const std::size_t skip = std::min(badInputStep, inLeft);
            in += skip;
            inLeft -= skip;
            out.append(replacement);
            if (replaced) *replaced = true;
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // A stateful encoding may still owe the bytes that return it to its initial state; this
        // call writes them.
        iconv(handle_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t handle_;
};

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

}  // namespace

bool SetAnsiCodePage(const std::string& name)
{
    if (name.empty()) return false;
    Converter probe("UTF-8", name);
    if (!probe.ok()) return false;
    // The name is stored only after iconv has opened it, so a refused one leaves the page in use
    // as it was.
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
    return converter.Run(ansi, 1, kUtf8Replacement);
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    // The whole text in one pass when every character exists in the code page; otherwise one
    // character at a time, so that each missing one becomes a single "?".
    Converter direct(AnsiCodePage(), "UTF-8");
    bool replaced = false;
    std::string fast = direct.Run(utf8, 1, "?", &replaced);
    if (!replaced) return fast;
    const std::u16string wide = common::Utf8ToUtf16(utf8);
    std::string out;
    Converter one(AnsiCodePage(), "UTF-16LE");
    for (std::size_t i = 0; i < wide.size();) {
        std::size_t units = 1;
        // A surrogate pair is converted as one character: U+1F600 is D83D DE00, the bytes 3D D8 00
        // DE, and when missing it gives one "?" because the step covers all four bytes.
        if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
            wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            units = 2;
        std::string bytes;
        for (std::size_t k = 0; k < units; ++k) {
            bytes.push_back(static_cast<char>(wide[i + k] & 0xFF));
            bytes.push_back(static_cast<char>(wide[i + k] >> 8));
        }
        const std::string converted = one.Run(bytes, bytes.size(), "?");
        out += converted;
        i += units;
    }
    return out;
}

std::string Utf8ToAnsiLimited(std::string_view utf8, std::size_t maxBytes)
{
    std::string whole = Utf8ToAnsi(utf8);
    if (whole.size() <= maxBytes) return whole;
    // Character by character, until the next one would not fit.
    std::string out;
    // With a limit of 2 and a page that takes two bytes for 中, "a中b" gives "a": 1 + 2 is over 2,
    // and the loop stops there without trying "b".
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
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
            // 0xE9 becomes C3 A9: its top two bits go into the first byte, its low six into the
            // second.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace ombrix::platform
