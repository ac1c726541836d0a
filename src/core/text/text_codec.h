#pragma once
// Conversion between the program's UTF-8 text and the legacy ANSI code page in which the
// service's replies and the data files are written (UTF-16 is common/utf8.h). The code page is a
// process-wide setting (default GBK). Conversions never fail: bytes that do not decode become
// U+FFFD, and characters the target cannot hold become "?", as the classic Windows conversions do
// without flags.

#include <string>
#include <string_view>

namespace ombrix::platform {

inline constexpr const char* kDefaultCodePage = "GBK";

// Sets the ANSI code page used by AnsiToUtf8/Utf8ToAnsi. Returns false (and keeps the old one)
// when the system does not know the name.
bool SetAnsiCodePage(const std::string& name);
std::string AnsiCodePage();

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// The UTF-8 text in the named code page. Each character that the code page cannot hold, and each
// malformed sequence (common::Utf8CharacterLength), becomes a single "?"; where the system has no
// converter for the code page, everything but ASCII does.
std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage);
// The longest leading part of the text whose ANSI form takes at most `maxBytes` bytes; a
// character is never split.
std::string Utf8ToAnsiLimited(std::string_view utf8, std::size_t maxBytes);

// Each byte taken as the character with the same code (ISO 8859-1).
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace ombrix::platform
