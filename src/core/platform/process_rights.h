#pragma once
// What the running process may do to the system's network set-up.

namespace ombrix::platform {

// True when the process holds CAP_NET_ADMIN in its effective set, so that it may change the
// routing table itself.
bool MayChangeRoutes();

}  // namespace ombrix::platform
