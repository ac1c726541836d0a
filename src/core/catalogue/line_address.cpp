#include "core/catalogue/line_address.h"

#include "core/catalogue/server_table.h"

#include "core/common/terminal_text.h"
#include "core/common/text.h"
#include "core/common/trace.h"
#include "core/net/http_url.h"
#include "core/net/ipv4_text.h"

#include <algorithm>
#include <string>

namespace ombrix::catalogue {
namespace {

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits and dots only: meant as an IPv4 address, whatever else it is.
bool LooksNumeric(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
}

// A number as the C library reads the parts of an IPv4 address: decimal, octal or 0x
// hexadecimal. A name ending in one would be taken for an address by a resolver.
bool IsNumberLabel(std::string_view label)
{
    if (label.size() > 1 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::all_of(label.begin() + 2, label.end(), IsHexDigit);
    return !label.empty() && std::all_of(label.begin(), label.end(), IsDigit);
}

std::string_view Ipv4Refusal(std::string_view address, const LineAddressRules& rules)
{
    const auto numbers = net::ParseDottedIpv4(address);
    if (!numbers || net::CanonicalIpv4(*numbers) != address)
        return "not a plain dotted IPv4 address";
    const unsigned first = (*numbers)[0];
    if (first == 0) return "an address of this host (0.0.0.0/8)";
    if (first == 127 && !rules.loopback) return "a loopback address";
    if (first == 169 && (*numbers)[1] == 254) return "a link-local address";
    if (first >= 224 && first < 240) return "a multicast address";
    if (first >= 240) return "a reserved or broadcast address";
    return {};
}

std::string_view NameRefusal(std::string_view name, const LineAddressRules& rules)
{
    if (name.size() > kMaxNameLength) return "a host name longer than 253 characters";
    std::string_view last;
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find('.', at), name.size());
        const std::string_view label = name.substr(at, end - at);
        if (label.empty() || label.size() > kMaxLabelLength)
            return "not a host name (a label is empty or longer than 63 characters)";
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }))
            return "not a host name (only letters, digits, dots and hyphens)";
        if (label.front() == '-' || label.back() == '-')
            return "not a host name (a label begins or ends with a hyphen)";
        last = label;
        at = end + 1;
    }
    if (IsNumberLabel(last)) return "not a host name (it ends in a number)";
    if (!rules.loopback && (common::EqualsIgnoringAsciiCase(last, "localhost")))
        return "a loopback address";
    return {};
}

}  // namespace

LineAddressRules LineAddressRulesFor(std::string_view serviceBase)
{
    const auto numbers = net::ParseDottedIpv4(net::SplitUrl(serviceBase).host);
    return {numbers && (*numbers)[0] == 127};
}

std::string_view LineAddressRefusal(std::string_view address, const LineAddressRules& rules)
{
    if (address.empty()) return "no address";
    if (LooksNumeric(address)) return Ipv4Refusal(address, rules);
    return NameRefusal(address, rules);
}

bool KeepsLine(std::string_view name, std::string_view address, const LineAddressRules& rules)
{
    std::string_view refusal = LineAddressRefusal(address, rules);
    // A cut address would be another one.
    if (refusal.empty() && common::Utf16Length(address) > kAddressUnits)
        refusal = "longer than the address column";
    if (refusal.empty()) return true;
    common::Trace("catalogue: line left out (" + std::string(refusal) + "): " +
                  common::TerminalSafeText(name) + " " + common::TerminalSafeText(address) + "\n");
    return false;
}

}  // namespace ombrix::catalogue
