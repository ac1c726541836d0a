/*
 * XORs the start of a picture's bytes with the mask in place; empty data is left as it is.
 */
#include "gui/skin/skin_picture_mask.h"

#include <algorithm>

namespace ombrix::skin {

void ApplySkinPictureMask(std::string& bytes)
{
    const std::size_t n = std::min(bytes.size(), kSkinPictureMask.size());
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kSkinPictureMask[i]);
}

}  // namespace ombrix::skin
