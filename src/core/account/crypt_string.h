#pragma once
// Symmetric cipher for short byte strings: RC4 under a 40-bit key taken from the MD5 digest of a
// pass phrase (the first 5 digest bytes followed by 11 zero bytes, used as a 16-byte key). Each
// call starts a fresh key stream, so encrypting and decrypting are the same operation.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::account {

class CCryptString
{
public:
    CCryptString();

    inline static constexpr std::size_t kMaxCipherLength = 8000;

    // On true, `out` holds the first min(result length, capacity) bytes of the result.
    bool EncryptBytes(std::string& out, std::size_t capacity, std::string_view data,
                      std::string_view passPhrase) const;
    // The cipher text may be at most 8000 bytes long.
    bool DecryptBytes(std::string& out, std::size_t capacity, std::string_view cipher,
                      std::string_view passPhrase) const;

    bool ready() const { return ready_; }

private:
    bool Transform(std::string& out, std::size_t capacity, std::string_view data,
                   std::string_view passPhrase) const;

    bool ready_;
};

}  // namespace ombrix::account
