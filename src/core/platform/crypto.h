#pragma once
// The two primitives the string cipher needs: an MD5 digest and an RC4 key stream.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

using Md5Digest = std::array<unsigned char, 16>;

std::optional<Md5Digest> Md5(std::string_view data);

// RC4 with a fresh key stream: encryption and decryption are the same operation.
std::optional<std::string> Rc4(std::string_view key, std::string_view data);

// Whether both primitives are available on this system.
bool CryptoAvailable();

}  // namespace ombrix::platform
