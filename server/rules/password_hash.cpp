#include "server/rules/password_hash.h"

#include "core/common/hex.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace ombrix::server {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;

// The earlier form.
constexpr std::string_view kPbkdf2Scheme = "pbkdf2-sha256";
constexpr int kMaxPbkdf2Iterations = 10'000'000;

// Limits on what a stored Argon2id hash may ask for, so that a damaged value cannot make one
// check take the machine's memory.
constexpr unsigned kMaxMemoryKiB = 1024 * 1024;
constexpr unsigned kMaxPasses = 64;
constexpr unsigned kMaxLanes = 16;
constexpr std::string_view kArgon2Prefix = "$argon2id$v=19$";

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<std::string> Pbkdf2(std::string_view password, std::string_view salt, int iterations,
                                  std::size_t keyBytes)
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

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"; nullopt when the value has another form.
std::optional<PasswordCheck> CheckPbkdf2(std::string_view password, std::string_view stored)
{
    const auto parts = Split(stored, '$');
    if (parts.size() != 4 || parts[0] != kPbkdf2Scheme) return std::nullopt;
    int iterations = 0;
    if (!ParseNumber(parts[1], iterations) || iterations < 1 || iterations > kMaxPbkdf2Iterations) {
        return std::nullopt;
    }
    const auto salt = common::FromHex(parts[2]);
    const auto key = common::FromHex(parts[3]);
    if (!salt || !key || salt->empty() || salt->size() > 64 || key->size() != kKeyBytes) {
        return std::nullopt;
    }
    const auto derived = Pbkdf2(password, *salt, iterations, key->size());
    if (!derived) return PasswordCheck{};
    const bool matches = CRYPTO_memcmp(derived->data(), key->data(), key->size()) == 0;
    return PasswordCheck{matches, true};
}

struct Argon2Cost
{
    unsigned memoryKiB = 0;
    unsigned passes = 0;
    unsigned lanes = 0;
};

// The cost of "$argon2id$v=19$m=…,t=…,p=…$…$…", within the limits above.
std::optional<Argon2Cost> ReadArgon2Cost(std::string_view stored)
{
    if (stored.substr(0, kArgon2Prefix.size()) != kArgon2Prefix) return std::nullopt;
    const auto fields = Split(stored.substr(kArgon2Prefix.size()), '$');
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty()) return std::nullopt;
    const auto settings = Split(fields[0], ',');
    if (settings.size() != 3) return std::nullopt;
    Argon2Cost cost;
    const std::pair<std::string_view, unsigned*> named[] = {
        {"m=", &cost.memoryKiB}, {"t=", &cost.passes}, {"p=", &cost.lanes}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [prefix, value] = named[i];
        if (settings[i].substr(0, 2) != prefix || !ParseNumber(settings[i].substr(2), *value)) {
            return std::nullopt;
        }
    }
    if (cost.memoryKiB > kMaxMemoryKiB || cost.passes < 1 || cost.passes > kMaxPasses ||
        cost.lanes < 1 || cost.lanes > kMaxLanes) {
        return std::nullopt;
    }
    return cost;
}

std::optional<std::string> Argon2Key(std::string_view password, std::string_view salt)
{
    std::string key(kKeyBytes, '\0');
    const int result = argon2id_hash_raw(kPasswordCost.passes, kPasswordCost.memoryKiB,
                                         kPasswordCost.lanes, password.data(), password.size(),
                                         salt.data(), salt.size(), key.data(), key.size());
    if (result != ARGON2_OK) return std::nullopt;
    return key;
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password)
{
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) !=
        1) {
        return std::nullopt;
    }
    const std::size_t length =
        argon2_encodedlen(kPasswordCost.passes, kPasswordCost.memoryKiB, kPasswordCost.lanes,
                          kSaltBytes, kKeyBytes, Argon2_id);
    std::string encoded(length, '\0');
    const int result = argon2id_hash_encoded(
        kPasswordCost.passes, kPasswordCost.memoryKiB, kPasswordCost.lanes, password.data(),
        password.size(), salt.data(), salt.size(), kKeyBytes, encoded.data(), encoded.size());
    if (result != ARGON2_OK) return std::nullopt;
    encoded.resize(encoded.find('\0'));
    return encoded;
}

PasswordCheck CheckPassword(std::string_view password, std::string_view stored)
{
    if (const auto cost = ReadArgon2Cost(stored)) {
        // argon2id_verify wants terminated strings.
        const std::string encoded(stored);
        const bool matches =
            argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
        const bool outdated =
            cost->memoryKiB < kPasswordCost.memoryKiB || cost->passes < kPasswordCost.passes;
        return {matches, matches && outdated};
    }
    if (const auto checked = CheckPbkdf2(password, stored)) {
        return {checked->matches, checked->matches};
    }
    SpendDummyVerification(password);
    return {};
}

void SpendDummyVerification(std::string_view password)
{
    static const std::string kDummySalt(kSaltBytes, '\x5A');
    (void)Argon2Key(password, kDummySalt);
}

}  // namespace ombrix::server
