#pragma once
// Skin pictures as bitmaps: the file read whole, its first 32 bytes descrambled, and decoded as
// a Windows bitmap, JPEG or GIF picture. Other picture formats are refused.

#include <QImage>
#include <QRegion>

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::skin {

// The picture of folder + relative name in 32-bit RGB, or a null image when the file cannot be
// read, is empty or does not decode.
QImage LoadSkinBitmap(std::string_view folder, std::string_view relativeName);

// The outline of the mask picture of folder + relative name (MaskToRegion); nothing when the
// picture cannot be read or decoded.
std::optional<QRegion> LoadSkinOutline(std::string_view folder, std::string_view relativeName);

// Decodes plain (descrambled) picture bytes; a null image for anything but BMP, JPEG or GIF.
QImage DecodeSkinPicture(const std::string& plainBytes);

}  // namespace ombrix::skin
