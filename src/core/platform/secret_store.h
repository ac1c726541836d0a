#pragma once
// The saved account's password in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item per user name and service (the service's address) in a schema of our own,
// in the default collection. Every call says Unavailable when there is no session bus, no
// Secret Service on it, or the service refuses (a locked collection that stays locked, a
// dismissed prompt); nothing starts a bus that is not there. Calls block while the desktop asks
// the user to unlock the keyring.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

enum class SecretResult
{
    Done,
    NotFound,
    Unavailable
};

// Loads libsecret, which the first call below would otherwise load (a few milliseconds): for a
// moment when nothing waits for it. Without the library every call says Unavailable.
void PrepareSecretService();

// The schema's name, as other keyring tools show it.
inline constexpr const char* kAccountSecretSchema = "ombrix.client.SavedAccount";

// Stores or replaces the item of (user, service) with `password` under the given label.
SecretResult StoreAccountSecret(std::string_view user, std::string_view service,
                                std::string_view label, std::string_view password);

// The password of (user, service).
SecretResult LookupAccountSecret(std::string_view user, std::string_view service,
                                 std::string& password);

// Deletes the items of `service` whose user is not `keepUser`; every item of the service when
// there is no user to keep. Done also when there was nothing to delete.
SecretResult DeleteAccountSecretsExcept(std::string_view service,
                                        std::optional<std::string_view> keepUser);

}  // namespace ombrix::platform
