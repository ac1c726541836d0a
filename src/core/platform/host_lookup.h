#pragma once
// Turns host texts into IPv4 addresses through the system's resolver configuration
// (/etc/resolv.conf, /etc/hosts). A whole list is looked up at once with one time limit, so
// that names which never resolve cost a measurement that limit once instead of the C library's
// retries for each name in turn.

#include "core/common/value_or_error.h"
#include "core/platform/ipv4_address.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform {

// Why a host text gave no address.
enum class HostLookupFailure
{
    NotFound,  // the hosts file and the name servers know no IPv4 address for the name
    TimedOut,  // no answer within the time limit
    Failed,    // not a name that can be asked (empty, NUL, too long), a name server's error, no
               // name server reachable, or no resolver could be set up
};

using HostLookup = common::ValueOrError<Ipv4Address, HostLookupFailure>;

// How long a name may take, counted from the start of the lookup of its list.
inline constexpr std::chrono::milliseconds kHostLookupTimeLimit{2000};

// One result per text, in the list's order. A numeric text (the forms inet_aton reads:
// "10.0.0.1", also "10.1" or "0x0a000001") is its address at once and never reaches a name
// server. All names are looked up together, each once however often it occurs; a name without
// an answer when `timeLimit` has passed since the call fails with TimedOut, so the call returns
// after about `timeLimit` at most. A name's first IPv4 address counts. Blocks its thread; safe
// to call from several threads at once.
std::vector<HostLookup> LookUpHosts(const std::vector<std::string>& hosts,
                                    std::chrono::milliseconds timeLimit = kHostLookupTimeLimit);

// One text as LookUpHosts looks it up; nothing when it has no address.
std::optional<Ipv4Address> LookupIpv4(const std::string& host);

}  // namespace ombrix::platform
