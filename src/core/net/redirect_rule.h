#pragma once
// Which answers count as data, and which redirects the HTTP client follows. Kept apart from the
// library so that the rule can be checked on its own.

#include <string>

namespace ombrix::net {

// Scheme, host and port of a URL: two URLs with the same three are the same origin.
struct Origin
{
    std::string scheme;  // lower case
    std::string host;    // compared without regard to ASCII case
    int port = 0;
};

bool SameOrigin(const Origin& a, const Origin& b);

// Only a 2xx answer is data; every other status is no usable response.
bool IsSuccessStatus(long status);

// A redirect from `current` to `target` is followed only when the target is http or https, it
// does not go from https to http, and, for an exchange that began as a form POST, it stays on
// the origin the form was sent to (whatever the status code: the form's answer belongs there).
bool MayFollowRedirect(const Origin& current, const Origin& target, bool beganWithForm);

// How many redirects one exchange follows at most.
inline constexpr int kMaxRedirects = 10;

}  // namespace ombrix::net
