/*
 * Decides whether an updater's bytes are the ones the build's settings vouch for.
 * ChooseUpdaterAnchor picks the kind of check; a digest is compared directly, while a signer's
 * statement goes through CheckReleaseStatement, which verifies the signature before it believes a
 * field and then uses DigestMatches on the updater itself. The first check that fails sets the
 * verdict, and StatementVerdictText words it for the trace. No state is kept between calls.
 */
#include "core/service/updater_trust.h"

#include "core/common/hex.h"
#include "core/common/release_statement.h"
#include "core/common/version_compare.h"
#include "core/platform/atomic_file.h"
#include "core/platform/crypto.h"

#include <string>

namespace ombrix::service {
namespace {

// A PEM public key is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 16 * 1024;

}  // namespace

UpdaterAnchor ChooseUpdaterAnchor(std::string_view updateDigest, std::string_view updateSigner)
{
    // The digest wins when both are set; the signer is then not consulted.
    if (!updateDigest.empty()) return UpdaterAnchor::Digest;
    if (!updateSigner.empty()) return UpdaterAnchor::Signer;
    return UpdaterAnchor::None;
}

bool DigestMatches(std::string_view file, std::string_view hexDigest)
{
    const auto digest = platform::Sha256(file);
    const auto expected = common::FromHex(hexDigest);
    // A hash that fails or text that does not decode counts as no match. The comparison is of raw
    // bytes, so a digest of another length simply differs.
    if (!digest || !expected) return false;
    return std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()) ==
           *expected;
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

StatementVerdict CheckReleaseStatement(std::string_view file, std::string_view statementFile,
                                       const std::filesystem::path& keyFile,
                                       std::string_view ownVersion, std::string_view offeredVersion)
{
    // FetchStatement also returns empty text when the download fails, so that case ends here.
    if (statementFile.empty()) return StatementVerdict::Missing;
    const auto parsed = common::ParseStatementFile(statementFile);
    if (!parsed) {
        // The old form is told by its length alone and is not verified; both verdicts refuse the
        // updater.
        return statementFile.size() == common::kStatementSignatureBytes
                   ? StatementVerdict::OldForm
                   : StatementVerdict::Malformed;
    }
    // The signature covers the statement's text, not the updater, which is bound to it through the
    // size and digest below.
    if (!SignatureMatches(parsed->text, parsed->signature, keyFile))
        return StatementVerdict::BadSignature;
    const common::ReleaseStatement& release = parsed->statement;
    if (release.product != common::kReleaseProduct) return StatementVerdict::OtherProduct;
    // Cheaper than hashing, and it catches a cut download: a 300000-byte updater stored as 204800
    // bytes stops here.
    if (release.size != file.size()) return StatementVerdict::SizeMismatch;
    if (!DigestMatches(file, release.sha256)) return StatementVerdict::DigestMismatch;
    // The release must be strictly newer, so a correctly signed statement for the same or an older
    // version is refused.
    if (!common::IsOlderVersion(ownVersion, release.version)) return StatementVerdict::NotNewer;
    // Compared as exact text: "1.2" and "1.2.0" differ.
    if (release.version != offeredVersion) return StatementVerdict::NotOffered;
    return StatementVerdict::Trusted;
}

std::string_view StatementVerdictText(StatementVerdict verdict)
{
    switch (verdict) {
        case StatementVerdict::Trusted:
            return "the signed release statement matches";
        case StatementVerdict::Missing:
            return "no release statement came with it";
        case StatementVerdict::OldForm:
            return "update.exe.sig is a bare signature of the file (the old form), which names "
                   "no release";
        case StatementVerdict::Malformed:
            return "update.exe.sig is no release statement";
        case StatementVerdict::BadSignature:
            return "the release statement is not signed by the UpdateSigner key";
        case StatementVerdict::OtherProduct:
            return "the release statement names another product";
        case StatementVerdict::SizeMismatch:
            return "the updater's size is not the one the release statement names";
        case StatementVerdict::DigestMismatch:
            return "the updater's bytes are not the ones the release statement names";
        case StatementVerdict::NotNewer:
            return "the release is not newer than this program's version";
        case StatementVerdict::NotOffered:
            return "the release is not the version the service offered";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

}  // namespace ombrix::service
