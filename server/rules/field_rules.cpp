/*
 * Decides whether values for account and line records are acceptable, judging the text without
 * changing it. Names pass through one shared check for length, encoding and control characters,
 * and service and line names then meet extra rules of their own. The parts of a dotted address go
 * through a strict integer parser. The first rule broken supplies the message.
 */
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

// The caller's what opens each message, so one body serves user, service and line names.
std::string CheckText(std::string_view text, std::string_view what, std::size_t maxBytes,
                      bool allowEmpty)
{
    const std::string name(what);
    if (!allowEmpty && text.empty()) return name + " must not be empty";
    if (text.size() > maxBytes) {
        return name + " is longer than " + std::to_string(maxBytes) + " bytes";
    }
    if (!IsValidUtf8(text)) return name + " is not valid UTF-8";
    if (HasControlCharacter(text)) return name + " must not contain control characters";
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

std::string CheckUserName(std::string_view name)
{
    return CheckText(name, "user name", kMaxUserNameBytes, false);
}

// Unlike the names, a password may hold any bytes; only its length is limited.
std::string CheckPassword(std::string_view password)
{
    if (password.empty()) return "password must not be empty";
    if (password.size() > kMaxPasswordBytes) {
        return "password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    }
    return {};
}

std::string CheckValidity(std::string_view date)
{
    if (!IsValidDateText(date)) return "validity must be a date written as YYYY-MM-DD";
    return {};
}

std::string CheckBalance(std::string_view balance)
{
    // Digits with an optional fraction, e.g. "35", "88.00"; an account never owes.
    if (!balance.empty() && balance.front() == '-') return "balance must not be negative";
    const std::string_view rest = balance;
    const std::size_t dot = rest.find('.');
    // Without a dot, dot is npos and whole takes the entire text. 1.2.3 splits into 1 and 2.3, and
    // the second dot then fails the digit test.
    const std::string_view whole = rest.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    bool ok = !whole.empty() && balance.size() <= 24;
    // Tells "5." from "5": both have an empty fraction, but only the first has a dot.
    if (dot != std::string_view::npos && fraction.empty()) ok = false;
    for (char c : whole) ok = ok && IsDigit(c);
    for (char c : fraction) ok = ok && IsDigit(c);
    if (!ok) return "balance must be a decimal number such as 88.00";
    return {};
}

std::string CheckServiceName(std::string_view name)
{
    std::string error = CheckText(name, "service name", kMaxServiceNameBytes, true);
    if (error.empty() && name.find('#') != std::string_view::npos) {
        error = "service name must not contain \"#\"";
    }
    return error;
}

std::string CheckLineName(std::string_view name)
{
    std::string error = CheckText(name, "line name", kMaxLineNameBytes, false);
    // Testing error first keeps the more basic reason from CheckText when several rules are
    // broken.
    if (error.empty() &&
        (name.find('-') != std::string_view::npos || name.find(':') != std::string_view::npos)) {
        error = "line name must not contain \"-\" or \":\"";
    }
    // Clients receive the line list in GBK; a name it cannot hold would reach them as "?".
    if (error.empty() && !FitsGbk(name)) error = "line name has characters that GBK cannot hold";
    return error;
}

std::string CheckAddress(std::string_view address)
{
    if (address.empty()) return "address must not be empty";
    if (address.size() > kMaxAddressBytes) {
        return "address is longer than " + std::to_string(kMaxAddressBytes) + " bytes";
    }
    if (address.find('-') != std::string_view::npos ||
        address.find(':') != std::string_view::npos) {
        return "address must not contain \"-\" or \":\"";
    }
    if (address.find_first_not_of("0123456789.") == std::string_view::npos &&
        !IsDottedIpv4(address)) {
        return "address must be a host name or a dotted IPv4 address";
    }
    for (char c : address) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !IsDigit(c) && c != '.' && c != '_') {
            return "address must be a host name or a dotted IPv4 address";
        }
    }
    return {};
}

std::string CheckNumberList(std::string_view list, std::string_view what)
{
    const std::string message =
        std::string(what) + " must be comma-separated decimal numbers such as 1,2";
    if (list.empty() || list.size() > kMaxNumberListBytes) return message;
    std::size_t run = 0;
    for (char c : list) {
        if (IsDigit(c)) {
            // At most nine digits per number keeps each at 999999999 or less, which fits a 32-bit
            // int.
            if (++run > 9) return message;
        } else if (c == ',' && run > 0) {
            // A comma is accepted only after a digit, which refuses a leading or doubled comma.
            run = 0;
        } else {
            return message;
        }
    }
    // run is 0 here after a trailing comma, so "1," is refused.
    return run > 0 ? std::string() : message;
}

}  // namespace ombrix::server
