#include "gui/skin/skin_bitmap.h"

#include "gui/skin/skin_picture_file.h"

namespace ombrix::skin {
namespace {

// The decoder's format name for the picture's signature, or nothing.
const char* PictureFormat(const std::string& b)
{
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return "BMP";
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF)
        return "JPEG";
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return "GIF";
    return nullptr;
}

}  // namespace

QImage DecodeSkinPicture(const std::string& plainBytes)
{
    const char* format = PictureFormat(plainBytes);
    if (!format) return {};
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(plainBytes.data()),
                            static_cast<int>(plainBytes.size()), format))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadSkinBitmap(std::string_view folder, std::string_view relativeName)
{
    const auto bytes = ReadSkinPicture(folder, relativeName);
    if (!bytes) return {};
    return DecodeSkinPicture(*bytes);
}

}  // namespace ombrix::skin
