#include "core/net/redirect_rule.h"

#include <algorithm>
#include <cctype>

namespace ombrix::net {
namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool SameOrigin(const Origin& a, const Origin& b)
{
    return EqualNoCase(a.scheme, b.scheme) && EqualNoCase(a.host, b.host) && a.port == b.port;
}

bool IsSuccessStatus(long status)
{
    return status >= 200 && status <= 299;
}

bool MayFollowRedirect(const Origin& current, const Origin& target, bool beganWithForm)
{
    const bool targetTls = EqualNoCase(target.scheme, "https");
    if (!targetTls && !EqualNoCase(target.scheme, "http")) return false;
    if (EqualNoCase(current.scheme, "https") && !targetTls) return false;
    if (target.host.empty() || target.port <= 0 || target.port > 65535) return false;
    if (beganWithForm && !SameOrigin(current, target)) return false;
    return true;
}

}  // namespace ombrix::net
