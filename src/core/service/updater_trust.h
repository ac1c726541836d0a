#pragma once
// Whether a downloaded updater may be started. The build trusts it through `UpdateDigest`, the
// SHA-256 digest of the file as 64 hexadecimal digits (either case), when that is set;
// otherwise through `UpdateSigner`, the path of a PEM file with the publisher's Ed25519 public
// key (absolute, or relative to the program folder), whose raw 64-byte signature over the
// whole file the service serves as "update.exe.sig". With neither set, nothing is trusted.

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

}  // namespace ombrix::service
