#include "server/rules/field_rules.h"

#include "server/rules/calendar_date.h"
#include "server/rules/gbk.h"

#include <charconv>

namespace ombrix::server {
namespace {

// Bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and count as
// below 0x20.
bool HasControlCharacter(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

FieldCheck CheckText(std::string_view text, std::string_view what, std::size_t maxBytes,
                     bool allowEmpty)
{
    const std::string name(what);
    if (!allowEmpty && text.empty()) return Refused(name + " must not be empty");
    if (text.size() > maxBytes) {
        return Refused(name + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    if (!IsValidUtf8(text)) return Refused(name + " is not valid UTF-8");
    if (HasControlCharacter(text)) return Refused(name + " must not contain control characters");
    return {};
}

// Four decimal numbers 0 to 255 without leading zeros (which some resolvers read as octal).
bool IsDottedIpv4(std::string_view address)
{
    int parts = 0;
    std::size_t start = 0;
    // Five passes are enough to see a surplus part: 1.2.3.4.5 ends with parts at 5 and is refused,
    // and longer input runs out of the loop.
    for (int pass = 0; pass < 5; ++pass) {
        const std::size_t dot = address.find('.', start);
        const std::string_view part = address.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0') ||
            !ParseInteger(part, 0, 255)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) return parts == 4;
        start = dot + 1;
    }
    return false;
}

}  // namespace

std::optional<int> ParseInteger(std::string_view text, int min, int max)
{
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars takes no leading space or "+", and stopping before last means trailing text, so
    // "12a" is refused; a number too large for int sets error.
    if (error != std::errc() || end != last) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

FieldCheck CheckUserName(std::string_view name)
{
    return CheckText(name, "user name", kMaxUserNameBytes, false);
}

FieldCheck CheckPassword(std::string_view password)
{
    if (password.empty()) return Refused("password must not be empty");
    if (password.size() > kMaxPasswordBytes) {
        return Refused("password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
    }
    return {};
}

FieldCheck CheckValidity(std::string_view date)
{
    if (!IsValidDateText(date)) return Refused("validity must be a date written as YYYY-MM-DD");
    return {};
}

FieldCheck CheckBalance(std::string_view balance)
{
    // Digits with an optional fraction, e.g. "35", "88.00"; an account never owes.
    if (!balance.empty() && balance.front() == '-') return Refused("balance must not be negative");
    const std::string_view rest = balance;
    const std::size_t dot = rest.find('.');
    const std::string_view whole = rest.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    bool ok = !whole.empty() && balance.size() <= 24;
    if (dot != std::string_view::npos && fraction.empty()) ok = false;
    for (char c : whole) ok = ok && IsDigit(c);
    for (char c : fraction) ok = ok && IsDigit(c);
    if (!ok) return Refused("balance must be a decimal number such as 88.00");
    return {};
}

FieldCheck CheckServiceName(std::string_view name)
{
    if (FieldCheck text = CheckText(name, "service name", kMaxServiceNameBytes, true); !text)
        return text;
    if (name.find('#') != std::string_view::npos)
        return Refused("service name must not contain \"#\"");
    return {};
}

FieldCheck CheckLineName(std::string_view name)
{
    if (FieldCheck text = CheckText(name, "line name", kMaxLineNameBytes, false); !text)
        return text;
    if (name.find('-') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return Refused("line name must not contain \"-\" or \":\"");
    // Clients receive the line list in GBK; a name it cannot hold would reach them as "?".
    if (!FitsGbk(name)) return Refused("line name has characters that GBK cannot hold");
    return {};
}

FieldCheck CheckAddress(std::string_view address)
{
    if (address.empty()) return Refused("address must not be empty");
    if (address.size() > kMaxAddressBytes) {
        return Refused("address is longer than " + std::to_string(kMaxAddressBytes) + " bytes");
    }
    if (address.find('-') != std::string_view::npos ||
        address.find(':') != std::string_view::npos) {
        return Refused("address must not contain \"-\" or \":\"");
    }
    if (address.find_first_not_of("0123456789.") == std::string_view::npos &&
        !IsDottedIpv4(address)) {
        return Refused("address must be a host name or a dotted IPv4 address");
    }
    for (char c : address) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !IsDigit(c) && c != '.' && c != '_') {
            return Refused("address must be a host name or a dotted IPv4 address");
        }
    }
    return {};
}

FieldCheck CheckNumberList(std::string_view list, std::string_view what)
{
    const std::string message =
        std::string(what) + " must be comma-separated decimal numbers such as 1,2";
    if (list.empty() || list.size() > kMaxNumberListBytes) return Refused(message);
    std::size_t run = 0;
    for (char c : list) {
        if (IsDigit(c)) {
            if (++run > 9) return Refused(message);
        } else if (c == ',' && run > 0) {
            run = 0;
        } else {
            return Refused(message);
        }
    }
    if (run == 0) return Refused(message);
    return {};
}

}  // namespace ombrix::server
