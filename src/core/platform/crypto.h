#pragma once
// The primitives the client needs: an MD5 digest and an RC4 key stream for the string cipher,
// a SHA-256 digest and Ed25519 signature checks for the downloaded updater.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

using Md5Digest = std::array<unsigned char, 16>;
using Sha256Digest = std::array<unsigned char, 32>;

std::optional<Md5Digest> Md5(std::string_view data);

// RC4 with a fresh key stream: encryption and decryption are the same operation.
std::optional<std::string> Rc4(std::string_view key, std::string_view data);

std::optional<Sha256Digest> Sha256(std::string_view data);

// True when `signature` is a valid Ed25519 signature (64 bytes, PureEdDSA over the whole
// message) of `message` made with the private half of `publicKeyPem`, a PEM public key
// ("-----BEGIN PUBLIC KEY-----", SubjectPublicKeyInfo). False for any other key type, a key
// that cannot be read, or a signature that does not match.
bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message,
                   std::string_view signature);

// Whether the string cipher's primitives are available on this system.
bool CryptoAvailable();

}  // namespace ombrix::platform
