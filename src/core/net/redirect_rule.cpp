/*
 * Judges status codes and redirects by plain comparisons, without network access.
 * MayFollowRedirect refuses as soon as one condition fails, so a true result means that all of
 * them held.
 */
#include "core/net/redirect_rule.h"

#include "core/common/text.h"

namespace ombrix::net {

bool SameOrigin(const Origin& a, const Origin& b)
{
    return common::EqualsIgnoringAsciiCase(a.scheme, b.scheme) &&
           common::EqualsIgnoringAsciiCase(a.host, b.host) && a.port == b.port;
}

bool IsSuccessStatus(long status)
{
    return status >= 200 && status <= 299;
}

bool MayFollowRedirect(const Origin& current, const Origin& target, bool beganWithForm)
{
    const bool targetTls = common::EqualsIgnoringAsciiCase(target.scheme, "https");
    if (!targetTls && !common::EqualsIgnoringAsciiCase(target.scheme, "http")) return false;
    if (common::EqualsIgnoringAsciiCase(current.scheme, "https") && !targetTls) return false;
    // Also refuses a target left at the default port 0; 1 to 65535 pass.
    if (target.host.empty() || target.port <= 0 || target.port > 65535) return false;
    if (beganWithForm && !SameOrigin(current, target)) return false;
    return true;
}

}  // namespace ombrix::net
