/*
 * Decides whether a page or a frame inside it may go to an address, trying the rules from the
 * exact requested address down to the schemes allowed only in frames.
 */
#include "core/net/page_navigation.h"

#include "core/net/http_url.h"

#include <cctype>

namespace ombrix::net {
namespace {

// Only url is lowercased, so scheme must be passed in lowercase.
bool HasScheme(std::string_view url, std::string_view scheme)
{
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

}  // namespace

bool PageMayNavigate(std::string_view url, PageFrame frame, std::string_view requested)
{
    if (!requested.empty() && url == requested) return true;
    if (IsWebPageAddress(url)) return true;
    if (frame == PageFrame::Main) return false;
    for (std::string_view scheme : {"about:", "data:", "blob:"})
        if (HasScheme(url, scheme)) return true;
    return false;
}

}  // namespace ombrix::net
