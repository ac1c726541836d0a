#pragma once
// Text helpers shared by the windows and the services. The program keeps its texts as UTF-8;
// the limits that the program states in UTF-16 units are enforced with these.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::common {

// UTF-16 text to UTF-8, into a buffer of `capacity` bytes that must also hold the terminating
// zero. Returns false, leaving `out` empty, when the text does not fit.
bool ToUtf8(std::string& out, std::size_t capacity, std::u16string_view text);

// Number of UTF-16 units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view utf8);

// The longest leading part of the UTF-8 text that takes at most `units` UTF-16 units. A
// character is never split.
std::string_view CutToUtf16Units(std::string_view utf8, std::size_t units);
// The same part as a string of its own, for a field that keeps it.
std::string TruncatedToUtf16Units(std::string_view utf8, std::size_t units);

// Leading decimal number of a text, read like atoi: blanks skipped, optional sign, digits up to
// the first non-digit; 0 when there are none. Saturates instead of overflowing.
long long LeadingInteger(std::string_view text);

// Equal but for the case of the ASCII letters A-Z (names of INI keys, HTTP headers, URL schemes
// and hosts); other bytes compare as they are.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace ombrix::common
