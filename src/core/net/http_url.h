#pragma once
// The pieces of a service URL, split the way the HTTP client has always split them, and the
// body of a form POST.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::net {

struct UrlParts
{
    std::string scheme;  // "http" when the URL names none
    std::string host;
    int port = 80;
    std::string objectPath;  // from the "/" after the host, query included; may be empty
};

// Scheme: the text before the first ":" when "/" follows it. Host: up to the next "/". A ":" in
// the host part gives the port (leading decimal number); otherwise 443 for "https", else 80.
// Pieces are cut to 15, 127 and 1023 characters.
UrlParts SplitUrl(std::string_view url);

struct FormField
{
    std::string name;
    std::string value;
    int kind = 1;  // 1 plain text, 2 file (kept, not used by any request built here)
};

// Percent-encoding of application/x-www-form-urlencoded (UTF-8): ASCII letters, digits and
// "*-._" stay as they are, a space becomes "+", every other byte %XX.
std::string FormEncode(std::string_view text);

// name=value pairs in the order added, joined by "&".
std::string BuildFormBody(const std::vector<FormField>& fields);

// True for an address that the user's web browser may be asked to open: "http://" or
// "https://" (either case) followed by a host. Anything else (file:, mailto:, a custom handler,
// text without a scheme) must not reach the browser from the service or a page.
bool IsWebPageAddress(std::string_view url);

}  // namespace ombrix::net
