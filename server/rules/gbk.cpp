#include "server/rules/gbk.h"

#include "core/text/text_codec.h"

#include <algorithm>

namespace ombrix::server {

std::string Utf8ToGbk(std::string_view utf8)
{
    return platform::Utf8ToCodePage(utf8, "GBK");
}

bool FitsGbk(std::string_view utf8)
{
    // "?" is a single byte in GBK and never the second byte of a pair (those start at 0x40), so
    // the conversion added one exactly when the counts differ.
    const std::string gbk = Utf8ToGbk(utf8);
    return std::count(gbk.begin(), gbk.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

}  // namespace ombrix::server
