#pragma once
// Whether a downloaded updater may be started. The build trusts it through `UpdateDigest`, the
// SHA-256 digest of the file as 64 hexadecimal digits (either case), when that is set;
// otherwise through `UpdateSigner`, the path of a PEM file with the publisher's Ed25519 public
// key (absolute, or relative to the program folder): the service serves beside the updater, as
// "update.exe.sig", a release statement signed with that key (core/common/release_statement.h),
// which must name this product, the updater's size and digest, a version newer than the
// client's own and the very version the service offered. With neither set, nothing is trusted.

#include <filesystem>
#include <string_view>

namespace ombrix::service {

enum class UpdaterAnchor
{
    None,
    Digest,
    Signer
};

UpdaterAnchor ChooseUpdaterAnchor(std::string_view updateDigest, std::string_view updateSigner);

// True when the file's SHA-256 digest is the one the hexadecimal text names.
bool DigestMatches(std::string_view file, std::string_view hexDigest);

// The key file `UpdateSigner` names: an absolute path as it stands, else below `appFolder`.
std::filesystem::path SignerKeyPath(std::string_view updateSigner, std::string_view appFolder);

// True when `signature` is the signer's Ed25519 signature of the file. False when the key
// file cannot be read or holds no Ed25519 public key.
bool SignatureMatches(std::string_view file, std::string_view signature,
                      const std::filesystem::path& keyFile);

// What a release statement says of the downloaded updater: Trusted, or why it is not.
enum class StatementVerdict
{
    Trusted,
    Missing,         // no statement came
    OldForm,         // a bare signature of the file's bytes, which names no release
    Malformed,       // not a statement in the one form there is
    BadSignature,    // not signed by the signer (or the key file is unusable)
    OtherProduct,    // the release of another program
    SizeMismatch,    // the updater is not as long as the statement says
    DigestMismatch,  // the updater's bytes are not the ones signed
    NotNewer,        // not newer than the client (or the client's version is unknown)
    NotOffered,      // another version than the one the service offered
};

// Checks the statement against the updater's bytes, the signer's key, the client's own version
// and the version the service offered, in that order.
StatementVerdict CheckReleaseStatement(std::string_view file, std::string_view statementFile,
                                       const std::filesystem::path& keyFile,
                                       std::string_view ownVersion,
                                       std::string_view offeredVersion);

// The reason, in a few words, for the trace.
std::string_view StatementVerdictText(StatementVerdict verdict);

}  // namespace ombrix::service
