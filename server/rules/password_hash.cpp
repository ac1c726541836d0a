/*
 * Derives PBKDF2 keys from passwords and writes them as four parts joined by "$": scheme,
 * iteration count, salt and key, the last two in hex. Hashing draws a new random salt each time,
 * so equal passwords give different text. Verifying parses the text, derives a key with the same
 * salt and count, and compares the two.
 */
#include "server/rules/password_hash.h"

#include "core/common/hex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace ombrix::server {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;
// Bounds the work that one stored string can demand of VerifyPassword.
constexpr int kMaxIterations = 10'000'000;

struct ParsedHash
{
    int iterations = 0;
    std::string salt;
    std::string key;
};

std::optional<std::string> DeriveKey(std::string_view password, std::string_view salt,
                                     int iterations, std::size_t keyBytes)
{
    std::string key(keyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     static_cast<int>(key.size()),
                                     reinterpret_cast<unsigned char*>(key.data()));
    if (ok != 1) return std::nullopt;
    return key;
}

std::vector<std::string_view> SplitOnDollar(std::string_view text)
{
    std::vector<std::string_view> parts;
    // The cap of eight parts bounds the work on odd input and still exceeds four, so surplus "$"
    // signs fail ParseStored's count.
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t end = text.find('$');
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::optional<ParsedHash> ParseStored(std::string_view stored)
{
    const auto parts = SplitOnDollar(stored);
    if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
    ParsedHash parsed;
    const auto [end, error] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), parsed.iterations);
    // The number must fill its whole part, so "1000x" is refused.
    if (error != std::errc() || end != parts[1].data() + parts[1].size()) return std::nullopt;
    if (parsed.iterations < 1 || parsed.iterations > kMaxIterations) return std::nullopt;
    auto salt = common::FromHex(parts[2]);
    auto key = common::FromHex(parts[3]);
    // The fixed key length matters because VerifyPassword derives as many bytes as the parsed key
    // has.
    if (!salt || !key || salt->empty() || salt->size() > 64 || key->size() != kKeyBytes) {
        return std::nullopt;
    }
    parsed.salt = std::move(*salt);
    parsed.key = std::move(*key);
    return parsed;
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password)
{
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) !=
        1) {
        return std::nullopt;
    }
    const auto key = DeriveKey(password, salt, kPasswordIterations, kKeyBytes);
    if (!key) return std::nullopt;
    return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" +
           common::ToHex(salt) + "$" + common::ToHex(*key);
}

bool VerifyPassword(std::string_view password, std::string_view stored)
{
    const auto parsed = ParseStored(stored);
    if (!parsed) {
        // A record that cannot be parsed still costs one derivation, so the reply does not come
        // back noticeably sooner than for a wrong password.
        SpendDummyVerification(password);
        return false;
    }
    // Uses the count stored with the hash, so existing records still verify after
    // kPasswordIterations changes.
    const auto key = DeriveKey(password, parsed->salt, parsed->iterations, parsed->key.size());
    if (!key) return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies; both keys have equal
    // length here.
    return CRYPTO_memcmp(key->data(), parsed->key.data(), key->size()) == 0;
}

void SpendDummyVerification(std::string_view password)
{
    // The derived key is thrown away, so the salt's content does not matter; its length matches
    // the salts HashPassword makes.
    static const std::string kDummySalt(kSaltBytes, '\x5A');
    (void)DeriveKey(password, kDummySalt, kPasswordIterations, kKeyBytes);
}

}  // namespace ombrix::server
