#pragma once
// The remembered account: the user name in "value1" (UTF-8 with its terminating zero byte) and
// the password in "value2" (RC4 cipher text as lowercase hexadecimal digits) under the key
// "account". A plain-text password written by an earlier build is still read.

#include <string>
#include <string_view>

namespace ombrix::account {

inline constexpr const char* kAccountKey = "account";
inline constexpr std::size_t kAccountFieldCapacity = 128;  // bytes, terminator included

class CAccountStore
{
public:
    // The bytes of "value1" up to the first zero byte; true when at least one byte was read.
    bool LoadUserName(std::string& userName) const;
    // The password's UTF-8 bytes (at most 127); true when "value2" held at least one byte.
    bool LoadPassword(std::string& password) const;

    bool SaveUserName(std::string_view userName) const;
    // Stores the password enciphered; an empty one clears the value. False when the cipher
    // fails (nothing is stored then).
    bool SavePassword(std::string_view password) const;
};

}  // namespace ombrix::account
