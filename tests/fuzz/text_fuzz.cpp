// Any bytes as UTF-8, as UTF-16 and in the code page: the conversions must not crash, what they
// make is well-formed, and the UTF-16 limits agree with the UTF-16 form.

#include "core/common/text.h"
#include "core/common/utf8.h"
#include "core/text/text_codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Ends the process when a conversion breaks a rule, which the fuzzer records as a crash; unlike
// assert it also works in builds with NDEBUG. The entry point sends the same bytes through UTF-8,
// UTF-16 and the code page and passes each property to this check.
void Require(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ombrix;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string wide = common::Utf8ToUtf16(bytes);
    const std::string back = common::Utf16ToUtf8(wide);
    Require(common::IsValidUtf8(back));
    if (common::IsValidUtf8(bytes)) {
        // Only valid input can come back unchanged, because the result is required to be valid
        // UTF-8.
        Require(back == bytes);
        Require(common::Utf16Length(bytes) == wide.size());
    }

    // The first byte also serves as the limit, from 0 to 15: 0x25 gives 37 % 16 = 5.
    const std::size_t units = size == 0 ? 0 : data[0] % 16;
    const std::string_view cut = common::CutToUtf16Units(bytes, units);
    Require(bytes.substr(0, cut.size()) == cut);
    if (common::IsValidUtf8(bytes)) Require(common::Utf16Length(cut) <= units);
    Require(common::TruncatedToUtf16Units(bytes, units) == cut);

    std::u16string units16(size / 2, u'\0');
    // Pairs are read low byte first, so 00 D8 makes the lone surrogate 0xD800, and an odd last
    // byte is left out.
    for (std::size_t i = 0; i < units16.size(); ++i)
        units16[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    Require(common::IsValidUtf8(common::Utf16ToUtf8(units16)));

    Require(common::IsValidUtf8(platform::AnsiToUtf8(bytes)));
    const std::string gbk = platform::Utf8ToCodePage(bytes, "GBK");
    // GBK needs at most two bytes for a character, and a character takes at least one byte of
    // input.
    Require(gbk.size() <= 2 * bytes.size());
    // Here the same limit counts bytes of the code page, not UTF-16 units.
    Require(platform::Utf8ToAnsiLimited(bytes, units).size() <= units);
    return 0;
}
