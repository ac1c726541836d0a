#include "server/rules/signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <limits>
#include <memory>

#include "core/common/hex.h"

namespace ombrix::server {
namespace {

struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

int NoPassPhrase(char*, int, int, void*)
{
    return 0;
}

std::optional<std::string> BioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size <= 0 || data == nullptr) return std::nullopt;
    return std::string(data, static_cast<std::size_t>(size));
}

Key ReadPrivateKey(std::string_view pem)
{
    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &NoPassPhrase, nullptr));
    if (!key || EVP_PKEY_is_a(key.get(), "ED25519") != 1) return nullptr;
    return key;
}

// Leaves no error of a failed call in OpenSSL's queue for the next user of the library.
template <typename T>
T Cleared(T value)
{
    ERR_clear_error();
    return value;
}

}  // namespace

std::optional<std::string> NewSigningKey()
{
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        return Cleared(std::optional<std::string>());
    }
    return BioText(bio.get());
}

std::optional<std::string> PublicKeyOf(std::string_view privatePem)
{
    const Key key = ReadPrivateKey(privatePem);
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) {
        return Cleared(std::optional<std::string>());
    }
    return BioText(bio.get());
}

std::optional<std::string> Sign(std::string_view privatePem, std::string_view message)
{
    const Key key = ReadPrivateKey(privatePem);
    const std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    std::string signature(kSignatureBytes, '\0');
    std::size_t size = signature.size();
    // Ed25519 signs the message itself: no digest is named.
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        size != kSignatureBytes) {
        return Cleared(std::optional<std::string>());
    }
    return signature;
}

std::string Sha256Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return Cleared(std::string());
    }
    return common::ToHex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace ombrix::server
