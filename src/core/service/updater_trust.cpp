/*
 * Picks the anchor by which a downloaded file is checked and carries out either check. A caller
 * asks ChooseUpdaterAnchor first, then uses DigestMatches, or SignerKeyPath followed by
 * SignatureMatches. A digest that cannot be computed and a key that cannot be read both count as a
 * mismatch.
 */
#include "core/service/updater_trust.h"

#include "core/platform/atomic_file.h"
#include "core/platform/crypto.h"

#include <string>

namespace ombrix::service {
namespace {

// A PEM public key is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 16 * 1024;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UpdaterAnchor ChooseUpdaterAnchor(std::string_view updateDigest, std::string_view updateSigner)
{
    if (!updateDigest.empty()) return UpdaterAnchor::Digest;
    if (!updateSigner.empty()) return UpdaterAnchor::Signer;
    return UpdaterAnchor::None;
}

bool DigestMatches(std::string_view file, std::string_view hexDigest)
{
    const auto digest = platform::Sha256(file);
    // The length must fit before the loop indexes two digits per digest byte: 32 bytes need
    // exactly 64 digits.
    if (!digest || hexDigest.size() != digest->size() * 2) return false;
    for (std::size_t i = 0; i < digest->size(); ++i) {
        const int high = HexValue(hexDigest[2 * i]);
        const int low = HexValue(hexDigest[2 * i + 1]);
        // The pair "a7" stands for 10 * 16 + 7 = 167. The sign tests come first because -1 marks a
        // character that is no hexadecimal digit.
        if (high < 0 || low < 0 || (*digest)[i] != high * 16 + low) return false;
    }
    return true;
}

std::filesystem::path SignerKeyPath(std::string_view updateSigner, std::string_view appFolder)
{
    const std::filesystem::path named{std::string(updateSigner)};
    if (named.is_absolute()) return named;
    return std::filesystem::path(std::string(appFolder)) / named;
}

bool SignatureMatches(std::string_view file, std::string_view signature,
                      const std::filesystem::path& keyFile)
{
    const auto key = platform::ReadWholeFile(keyFile, kMaxKeyFileBytes);
    return key && platform::VerifyEd25519(*key, file, signature);
}

}  // namespace ombrix::service
