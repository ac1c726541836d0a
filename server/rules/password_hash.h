#pragma once
// Password storage: PBKDF2-HMAC-SHA256 with a random 16-byte salt, kept as
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Plain passwords are never stored.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

inline constexpr int kPasswordIterations = 60000;

// nullopt when the random generator or the key derivation fails.
std::optional<std::string> HashPassword(std::string_view password);

// Constant-time comparison of the derived key. A malformed stored value never verifies, but the
// work is still done so that the answer takes about as long either way.
bool VerifyPassword(std::string_view password, std::string_view stored);

// Does the work of one verification against a throw-away hash; used when the account does not
// exist so that the reply time does not reveal that.
void SpendDummyVerification(std::string_view password);

}  // namespace ombrix::server
