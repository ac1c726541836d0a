#pragma once
// The service's Ed25519 signing key, kept as PEM text: the private key as unencrypted PKCS#8
// ("-----BEGIN PRIVATE KEY-----"), the public key as SubjectPublicKeyInfo ("-----BEGIN PUBLIC
// KEY-----"), the form a client's UpdateSigner file takes. Signatures are the raw 64 bytes of
// Ed25519 over the whole message.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server {

inline constexpr std::size_t kSignatureBytes = 64;

// A new private key; nullopt when the random generator or the key generation fails.
std::optional<std::string> NewSigningKey();

// nullopt when the text holds no Ed25519 private key.
std::optional<std::string> PublicKeyOf(std::string_view privatePem);
std::optional<std::string> Sign(std::string_view privatePem, std::string_view message);

// The SHA-256 digest of the data as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace ombrix::server
