#pragma once
// Password storage. New and changed passwords are hashed with Argon2id (19 MiB, 2 passes, 1 lane,
// a random 16-byte salt), kept as its standard encoding "$argon2id$v=19$m=…,t=…,p=…$<salt>$<hash>".
// Hashes of the earlier form "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" still verify and
// are reported as outdated, so that a successful check can replace them. Plain passwords are
// never stored.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

// The cost of a new hash; a stored Argon2id hash made with less memory or fewer passes is
// outdated.
struct PasswordCost
{
    unsigned memoryKiB = 19 * 1024;
    unsigned passes = 2;
    unsigned lanes = 1;
};

inline constexpr PasswordCost kPasswordCost{};

// nullopt when the random generator or the key derivation fails.
std::optional<std::string> HashPassword(std::string_view password);

struct PasswordCheck
{
    bool matches = false;
    bool outdated = false;  // with matches: the stored form is older or cheaper than a new hash
};

// A malformed stored value never matches, but the work of one verification is still done so that
// the answer takes about as long either way. Comparisons are constant-time.
PasswordCheck CheckPassword(std::string_view password, std::string_view stored);
inline bool VerifyPassword(std::string_view password, std::string_view stored)
{
    return CheckPassword(password, stored).matches;
}

// Does the work of one verification against a throw-away hash of today's cost; used when the
// account does not exist so that the reply time does not reveal that.
void SpendDummyVerification(std::string_view password);

}  // namespace ombrix::server
