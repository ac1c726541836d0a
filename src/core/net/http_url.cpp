/*
 * Splits service URLs into request parts, encodes form fields for a POST body and decides which
 * addresses count as web pages. These jobs share no state. SplitUrl reports no failure: it fills
 * in defaults and cuts overlong pieces, so any text yields a result. IsWebPageAddress tests the
 * raw text itself and does not go through SplitUrl.
 */
#include "core/net/http_url.h"

#include "core/common/text.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace ombrix::net {
namespace {

constexpr std::size_t kSchemeLimit = 15;
constexpr std::size_t kHostLimit = 127;
constexpr std::size_t kObjectLimit = 1023;

}  // namespace

UrlParts SplitUrl(std::string_view url)
{
    UrlParts parts;
    std::size_t hostStart = 0;
    const std::size_t colon = url.find(':');
    // The "/" test keeps a port colon from being read as a scheme: in "localhost:8080/a" the
    // character after ":" is "8", so the host starts at 0.
    if (colon != std::string_view::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
        parts.scheme = common::TruncatedToUtf16Units(url.substr(0, colon), kSchemeLimit);
        // Skips "://". Without the min, "a:/" would give 4 for a text of size 3 and the substr
        // below would throw.
        hostStart = std::min(colon + 3, url.size());
    } else {
        parts.scheme = "http";
    }
    std::size_t hostEnd = url.find('/', hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = url.size();
    const std::string_view hostPart = url.substr(hostStart, hostEnd - hostStart);
    const std::size_t portColon = hostPart.find(':');
    if (portColon != std::string_view::npos) {
        parts.host = common::TruncatedToUtf16Units(hostPart.substr(0, portColon), kHostLimit);
        const long long port = common::LeadingInteger(hostPart.substr(portColon + 1));
        parts.port = static_cast<int>(std::clamp<long long>(port, INT_MIN, INT_MAX));
    } else {
        parts.host = common::TruncatedToUtf16Units(hostPart, kHostLimit);
        parts.port = parts.scheme == "https" ? 443 : 80;
    }
    parts.objectPath = common::TruncatedToUtf16Units(url.substr(hostEnd), kObjectLimit);
    return parts;
}

std::string FormEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned bytes keep c >> 4 within 0 to 15; "é" in UTF-8 becomes "%C3%A9".
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string BuildFormBody(const std::vector<FormField>& fields)
{
    std::string body;
    for (const FormField& field : fields) {
        // An empty body means the first field, since even a field with an empty name has added
        // "=".
        if (!body.empty()) body.push_back('&');
        body += FormEncode(field.name);
        body.push_back('=');
        body += FormEncode(field.value);
    }
    return body;
}

bool IsWebPageAddress(std::string_view url)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        // Requires a character after the scheme, which makes the read of url[scheme.size()] valid.
        if (url.size() <= scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(url[i])) == scheme[i];
        if (!same) continue;
        const char first = url[scheme.size()];
        return first != '/' && first != '?' && first != '#' && first != ':' && first != '@' &&
               static_cast<unsigned char>(first) > ' ';
    }
    return false;
}

}  // namespace ombrix::net
