/*
 * Derives a key from the pass phrase and runs RC4 over the data; both directions share Transform.
 * Availability is tested once, in the constructor, and without it both directions fail. The output
 * string is assigned only on success, so a failed call leaves the caller's text as it was.
 */
#include "core/account/crypt_string.h"

#include "core/platform/crypto.h"

namespace ombrix::account {
namespace {

// Both lengths shape the key: after a change, text encrypted earlier no longer decrypts.
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kDigestBytesInKey = 5;

}  // namespace

CCryptString::CCryptString() : ready_(platform::CryptoAvailable()) {}

bool CCryptString::Transform(std::string& out, std::size_t capacity, std::string_view data,
                             std::string_view passPhrase) const
{
    if (!ready_) return false;
    const auto digest = platform::Md5(passPhrase);
    if (!digest) return false;
    std::string key(kKeyBytes, '\0');
    for (std::size_t i = 0; i < kDigestBytesInKey; ++i) key[i] = static_cast<char>((*digest)[i]);
    auto result = platform::Rc4(key, data);
    if (!result) return false;
    // Too long a result is cut without an error: 300 bytes at a capacity of 256 give the first 256
    // and true.
    if (result->size() > capacity) result->resize(capacity);
    out = std::move(*result);
    return true;
}

bool CCryptString::EncryptBytes(std::string& out, std::size_t capacity, std::string_view data,
                                std::string_view passPhrase) const
{
    return Transform(out, capacity, data, passPhrase);
}

bool CCryptString::DecryptBytes(std::string& out, std::size_t capacity, std::string_view cipher,
                                std::string_view passPhrase) const
{
    if (cipher.size() > kMaxCipherLength) return false;
    return Transform(out, capacity, cipher, passPhrase);
}

}  // namespace ombrix::account
