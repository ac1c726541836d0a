#pragma once
// The product's 32-byte mask of skin picture files: byte i (i < 32) of a file on disk is the
// picture's byte i XOR-ed with mask byte i; the rest of the file is plain. The table is the
// SHA-256 digest of the ASCII text "OMBRIX skin mask".

#include <array>
#include <string>

namespace ombrix::skin {

inline constexpr std::array<unsigned char, 32> kSkinPictureMask = {
    0x8d, 0x78, 0x5e, 0xb8, 0x04, 0x9c, 0xbc, 0xbe, 0x62, 0x72, 0xda, 0x24, 0x45, 0x4f, 0xed, 0xd3,
    0x32, 0x23, 0x08, 0xb6, 0x6a, 0xfc, 0xbf, 0xc2, 0x0c, 0x0d, 0x68, 0xec, 0xf1, 0x01, 0xe6, 0xe0,
};

// XORs the first 32 bytes (or fewer, when the data is shorter) with the mask. The same call
// scrambles a plain picture and descrambles a stored one.
void ApplySkinPictureMask(std::string& bytes);

}  // namespace ombrix::skin
