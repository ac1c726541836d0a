#pragma once
// The one-byte scrambles of the data files: seti.dat and rlist.dat add CacheOffset to every byte
// (modulo 256), glist.dat and user.dat combine every byte with the scramble key by exclusive-or.

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::catalogue {

inline constexpr std::uint8_t kCacheOffset = 0x1F;
inline constexpr std::uint8_t kScrambleKey = 0xA7;

inline std::string AddOffset(std::string_view text, int offset)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) + offset);
    return out;
}

inline std::string ScrambleWithOffset(std::string_view plain)
{
    return AddOffset(plain, kCacheOffset);
}
inline std::string UnscrambleWithOffset(std::string_view stored)
{
    return AddOffset(stored, -kCacheOffset);
}

// Exclusive-or is its own inverse.
inline std::string XorWithKey(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kScrambleKey);
    return out;
}

}  // namespace ombrix::catalogue
