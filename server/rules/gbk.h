#pragma once
// UTF-8 to GBK conversion for everything the service sends to clients. Characters GBK cannot
// hold, and bytes that are not valid UTF-8, each become a single "?".

#include <string>
#include <string_view>

namespace ombrix::server {

std::string Utf8ToGbk(std::string_view utf8);

// True when every character of the UTF-8 text has a GBK code (no "?" would be put in).
bool FitsGbk(std::string_view utf8);

}  // namespace ombrix::server
