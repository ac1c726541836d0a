#pragma once
// The key under which the service counts a client's account checks: an IPv4 address as it is,
// an IPv6 address by its /64 network (one subscriber's usual allocation), an IPv4 address
// mapped into IPv6 as the IPv4 address.

#include <string>
#include <string_view>

namespace ombrix::server {

// numeric: the address as getnameinfo(NI_NUMERICHOST) writes it. Text that is no address is
// kept as it is.
std::string ClientAddressKey(std::string_view numeric);

}  // namespace ombrix::server
