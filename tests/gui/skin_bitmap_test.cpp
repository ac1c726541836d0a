/*
 * Checks that masked skin pictures load as images when they are BMP, JPEG or GIF, and come back
 * null otherwise. The tests build small pictures in memory, write them into a temporary skin
 * folder and load them again by their backslash names. The decoder is also called directly, which
 * separates a wrong kind of picture from a wrong form of storage.
 */
#include "gui/skin/skin_bitmap.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

namespace ombrix::skin {
namespace {

QImage Sample()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // The corner differs from the fill, so an image that came back flipped or shifted would fail
    // the colour checks.
    image.setPixelColor(0, 0, QColor(255, 0, 255));
    return image;
}

// A 2 × 1 GIF: a red and a blue pixel.
std::string TinyGif()
{
    const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x02, 0x00, 0x01,
                                   0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                   0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
                                   0x00, 0x00, 0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B};
    // The bytes contain zeros, so the length is passed explicitly; a string built from the pointer
    // alone would end after the first 7 bytes.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(LoadSkinBitmap, DecodesBmpJpegAndGif)
{
    test::TempDir dir;
    test::WriteSkinPicture(dir, "image\\a.bmp", test::Encode(Sample(), "BMP"));
    test::WriteSkinPicture(dir, "image\\a.jpg", test::Encode(Sample().scaled(64, 48), "JPEG"));
    test::WriteSkinPicture(dir, "image\\a.gif", TinyGif());

    const QImage bmp = LoadSkinBitmap(dir.folder(), "image\\a.bmp");
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), QSize(8, 6));
    EXPECT_EQ(bmp.format(), QImage::Format_RGB32);
    EXPECT_EQ(bmp.pixelColor(0, 0), QColor(255, 0, 255));
    EXPECT_EQ(bmp.pixelColor(3, 3), QColor(10, 200, 30));

    const QImage jpeg = LoadSkinBitmap(dir.folder(), "image\\a.jpg");
    ASSERT_FALSE(jpeg.isNull());
    // JPEG is lossy, so only the size is compared, 8 × 6 scaled by eight; the BMP checks above can
    // demand exact colours.
    EXPECT_EQ(jpeg.size(), QSize(64, 48));

    const QImage gif = LoadSkinBitmap(dir.folder(), "image\\a.gif");
    ASSERT_FALSE(gif.isNull());
    EXPECT_EQ(gif.size(), QSize(2, 1));
    EXPECT_EQ(gif.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(gif.pixelColor(1, 0), QColor(0, 0, 255));
}

TEST(LoadSkinBitmap, RefusesWhatDoesNotDecode)
{
    test::TempDir dir;
    const std::string bmp = test::Encode(Sample(), "BMP");
    struct Case
    {
        const char* name;
        std::string bytes;
        bool scramble;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"short", "BM\x10", true},               // shorter than the mask: too short to decode
        {"truncated", bmp.substr(0, 40), true},  // header without pixels
        {"garbage", "BM" + std::string(200, 'z'), true},
        {"png", test::Encode(Sample(), "PNG"), true},  // a picture, but not of the three kinds
        {"plain", bmp, false},                         // stored without the mask
    };
    for (const Case& c : cases) {
        const std::string name = std::string("image\\") + c.name + ".bin";
        if (c.scramble)
            test::WriteSkinPicture(dir, name, c.bytes);
        else
            dir.Write(std::string("image/") + c.name + ".bin", c.bytes);
        EXPECT_TRUE(LoadSkinBitmap(dir.folder(), name).isNull()) << c.name;
    }
    EXPECT_TRUE(LoadSkinBitmap(dir.folder(), "image\\missing.bmp").isNull());
    EXPECT_TRUE(DecodeSkinPicture(test::Encode(Sample(), "PNG")).isNull());
    // These are the bytes of the "plain" case, which decode here, so it is the missing mask that
    // LoadSkinBitmap refuses there, not the picture.
    EXPECT_FALSE(DecodeSkinPicture(bmp).isNull());
}

}  // namespace
}  // namespace ombrix::skin
