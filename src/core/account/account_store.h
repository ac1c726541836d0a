#pragma once
// The remembered account, read and written as one pair: registry key "account" holds the user
// name in "value1" (UTF-8 with its terminating zero byte) and, where the desktop has no Secret
// Service, the password in "value2" (RC4 cipher text as lowercase hexadecimal digits, which only
// hides it from a glance: the key is built into the program). Where the desktop has one, the
// password is kept there (platform/secret_store.h, the item of the user name and the service
// address), "value2" stays empty and "password_store" says "secret-service". All values of the
// key are replaced at once, so a reader finds the old pair or the new pair, never a mix. A
// plain-text password written by an earlier build is still read.

#include <string>
#include <string_view>

namespace ombrix::account {

inline constexpr const char* kAccountKey = "account";
inline constexpr const char* kUserNameValue = "value1";
inline constexpr const char* kPasswordValue = "value2";
inline constexpr const char* kPasswordStoreValue = "password_store";
inline constexpr const char* kSecretServiceStore = "secret-service";
inline constexpr std::size_t kAccountFieldCapacity = 128;  // bytes, terminator included

struct SavedAccount
{
    std::string userName;       // the bytes of "value1" up to the first zero byte
    std::string password;       // UTF-8, at most 127 bytes
    bool userNameRead = false;  // "value1" held at least one byte
    bool passwordRead = false;  // a password was found ("value2" or the Secret Service)
};

// Where the last Save put the password.
enum class PasswordPlace
{
    None,           // empty password
    SecretService,  // the desktop's keyring
    Value2          // RC4 in "value2"
};

class CAccountStore
{
public:
    // Failures read as an empty account; a password that the Secret Service holds but will not
    // give (no bus, locked keyring) reads as empty.
    SavedAccount Load() const;

    // Stores both at once. False when nothing could be stored (the previous pair stays), e.g.
    // when the cipher fails.
    bool Save(std::string_view userName, std::string_view password,
              PasswordPlace* place = nullptr) const;
};

}  // namespace ombrix::account
