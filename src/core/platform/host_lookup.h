#pragma once
// Turns the text of a host into one IPv4 address through the system's resolver.

#include "core/platform/ipv4_address.h"

#include <optional>
#include <string>

namespace ombrix::platform {

// The first IPv4 address the resolver gives for `host` (a name or a dotted quad); failing that,
// `host` read as a strict dotted quad. Nothing when neither works.
std::optional<Ipv4Address> LookupIpv4(const std::string& host);

}  // namespace ombrix::platform
