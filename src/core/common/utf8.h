#pragma once
// The one UTF-8 toolbox of the client and the service: sequence lengths, well-formedness and the
// conversions to and from UTF-16, in plain code without a code page or a system library.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::common {

// Length of the UTF-8 sequence that `lead` starts: 2 to 4 for the lead bytes C2-F4, otherwise 1
// (ASCII, and the bytes that cannot start a sequence, so that each is skipped on its own).
std::size_t Utf8SequenceLength(unsigned char lead);

// Bytes of the one character at the start of `text`: its lead byte and the continuation bytes
// after it, at most as many as the lead byte announces. A well-formed character whole, a cut-off
// or broken one as a single unit to replace; 0 for an empty text.
std::size_t Utf8CharacterLength(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text` (no overlong form, surrogate
// or code point above U+10FFFF); 0 when none starts there.
std::size_t WellFormedUtf8Length(std::string_view text);

bool IsValidUtf8(std::string_view text);

// UTF-8 to UTF-16: each byte where no well-formed sequence starts becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8: each surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace ombrix::common
