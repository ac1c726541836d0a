#pragma once
// Which addresses of the service's list can be a line: the probe's target and the VPN's gateway.
// A line's address is a dotted IPv4 unicast address, written the one plain way, or a host name
// (RFC 1123: labels of letters, digits and inner hyphens, at most 63 characters each and 253 in
// all, the last one not a number). The host's own, link-local, multicast, broadcast and
// reserved addresses are no line; the loopback ones (127.0.0.0/8, "localhost") only when the
// service itself is on loopback, as the local demonstration and the tests are. Any other record
// is left out of the tables, and the trace says why.

#include <string_view>

namespace ombrix::catalogue {

struct LineAddressRules
{
    bool loopback = false;  // 127.0.0.0/8 and "localhost" may be lines
};

// The rules for the lines of the service at `serviceBase` (its URL): loopback lines only from a
// service whose host is a dotted 127.0.0.0/8 address.
LineAddressRules LineAddressRulesFor(std::string_view serviceBase);

// Why `address` is not a line's address under `rules`; empty when it is one.
std::string_view LineAddressRefusal(std::string_view address, const LineAddressRules& rules);

// True when `address`, as the service sent it (before it is cut to its column), is a line's
// address under `rules` and fits the address column; otherwise the record `name` is left out,
// which the trace notes.
bool KeepsLine(std::string_view name, std::string_view address, const LineAddressRules& rules);

}  // namespace ombrix::catalogue
