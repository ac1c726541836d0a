/*
 * Wraps OpenSSL for hashing, RC4 and Ed25519 checks. Md5 and Rc4 take their algorithms from one
 * shared, lazily built library context, while Sha256 and the signature check use OpenSSL's default
 * context and so do not depend on the legacy provider. Failures come back as an empty optional or
 * false, never as an exception from OpenSSL, and OpenSSL objects made per call are held by
 * unique_ptr so that early returns free them.
 */
#include "core/platform/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>

#include <limits>
#include <memory>

namespace ombrix::platform {
namespace {

// RC4 lives in OpenSSL's legacy provider. It is loaded into a library context of our own, so the
// rest of the process keeps OpenSSL's default set of algorithms.
class CryptoContext
{
public:
    CryptoContext()
    {
        ctx_ = OSSL_LIB_CTX_new();
        if (!ctx_) return;
        legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
        // Loading a provider explicitly turns off the automatic fallback to the default one in
        // this context, so MD5 needs it loaded by name.
        default_ = OSSL_PROVIDER_load(ctx_, "default");
        if (legacy_ && default_) {
            rc4_ = EVP_CIPHER_fetch(ctx_, "RC4", nullptr);
            md5_ = EVP_MD_fetch(ctx_, "MD5", nullptr);
        }
    }
    // Fetched algorithms are released before their providers, and the context that holds both goes
    // last. Members left null by a failed constructor are harmless here.
    ~CryptoContext()
    {
        EVP_CIPHER_free(rc4_);
        EVP_MD_free(md5_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        if (default_) OSSL_PROVIDER_unload(default_);
        OSSL_LIB_CTX_free(ctx_);
    }
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;

    // Null when loading or fetching failed. The context keeps ownership, so callers must not free
    // the result.
    const EVP_CIPHER* rc4() const { return rc4_; }
    const EVP_MD* md5() const { return md5_; }

private:
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* rc4_ = nullptr;
    EVP_MD* md5_ = nullptr;
};

const CryptoContext& Context()
{
    // Built once, on first use, even with several threads calling. A failed load is therefore kept
    // until the process ends and not tried again.
    static const CryptoContext context;
    return context;
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

constexpr std::size_t kEd25519SignatureSize = 64;

// Public keys are never encrypted; a file that asks for a pass phrase gets none.
int NoPassPhrase(char*, int, int, void*)
{
    // Without a callback OpenSSL would prompt for the phrase on the terminal and block.
    return 0;
}

// Reads the first public key of a PEM text; nullptr when there is none.
std::unique_ptr<EVP_PKEY, PkeyFree> ReadPublicKey(std::string_view pem)
{
    // BIO_new_mem_buf takes an int length and treats a negative one as "use strlen", so a larger
    // size must not reach the cast.
    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, &NoPassPhrase, nullptr));
}

bool CheckEd25519(std::string_view publicKeyPem, std::string_view message,
                  std::string_view signature)
{
    if (signature.size() != kEd25519SignatureSize) return false;
    const auto key = ReadPublicKey(publicKeyPem);
    if (!key || EVP_PKEY_is_a(key.get(), "ED25519") != 1) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 signs the message itself: no digest is named.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

bool CryptoAvailable()
{
    // Says nothing about Sha256 or VerifyEd25519, which do not use this context.
    return Context().rc4() && Context().md5();
}

std::optional<Md5Digest> Md5(std::string_view data)
{
    if (!Context().md5()) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Md5Digest digest{};
    unsigned int size = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), Context().md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

std::optional<std::string> Rc4(std::string_view key, std::string_view data)
{
    if (!Context().rc4() || key.empty() || data.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The cipher is chosen first, then the key length, then the key. RC4 defaults to 16 bytes, so
    // loading a 5-byte key without setting the length would read 11 bytes past its end.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), Context().rc4(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1)
        return std::nullopt;
    std::string out(data.size(), '\0');
    int written = 0;
    // Empty input skips the update: `written` stays 0 and the result is an empty string, not a
    // failure.
    if (!data.empty() &&
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<Sha256Digest> Sha256(std::string_view data)
{
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        ERR_clear_error();
        return std::nullopt;
    }
    return digest;
}

bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message,
                   std::string_view signature)
{
    // The result is held so that the queue is cleared whichever check refused.
    const bool valid = CheckEd25519(publicKeyPem, message, signature);
    // A refused key or signature leaves errors queued; other users of the library (TLS in the
    // HTTP client) must not find them.
    ERR_clear_error();
    return valid;
}

}  // namespace ombrix::platform
