/*
 * Delivers skin pictures and mask outlines, taking a result decoded ahead when there is one and
 * otherwise reading and decoding the file on the spot. The signature in the descrambled bytes, not
 * the file name, picks the decoder.
 */
#include "gui/skin/skin_bitmap.h"

#include "gui/skin/mask_region.h"
#include "gui/skin/skin_picture_file.h"
#include "gui/skin/skin_pictures_ahead.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <utility>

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
    // fromRawData does not copy, so plainBytes must stay alive and unchanged while the reader
    // works. The image returned owns its pixels.
    QByteArray bytes =
        QByteArray::fromRawData(plainBytes.data(), static_cast<qsizetype>(plainBytes.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    // The signature has named the format; guessing would load every format plug-in to ask it.
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadSkinBitmap(std::string_view folder, std::string_view relativeName)
{
    // Taking an entry removes it from the store, so a second load of the same picture reads the
    // file.
    if (auto ahead = TakeSkinPictureAhead(SkinPicturePath(folder, relativeName)))
        return *std::move(ahead);
    const auto bytes = ReadSkinPicture(folder, relativeName);
    if (!bytes) return {};
    return DecodeSkinPicture(*bytes);
}

std::optional<QRegion> LoadSkinOutline(std::string_view folder, std::string_view relativeName)
{
    if (auto ahead = TakeSkinOutlineAhead(SkinPicturePath(folder, relativeName))) return ahead;
    // A failed load gives a null image, which MaskToRegion turns into nothing, so callers can tell
    // it from a mask with an empty outline.
    return MaskToRegion(LoadSkinBitmap(folder, relativeName));
}

}  // namespace ombrix::skin
