/*
 * Covers the XOR mask laid over the start of stored pictures, the mapping of skin file names to
 * paths, and the pair of functions that write and read such files. WriteSkinPicture stores a
 * picture masked and ReadSkinPicture undoes that, so a round trip returns the plain bytes. The
 * last test sends the pictures of the source tree through the same reader and expects the BMP
 * signature at their start.
 */
#include "gui/skin/skin_picture_file.h"
#include "gui/skin/skin_picture_mask.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <filesystem>

#ifndef OMBRIX_SOURCE_DIR
#error "OMBRIX_SOURCE_DIR must name the source tree"
#endif

namespace ombrix::skin {
namespace {

TEST(SkinPictureMask, IsTheDigestOfItsName)
{
    const std::string text = "OMBRIX skin mask";
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and sets length to the digest size, 32 bytes for SHA-256.
    ASSERT_EQ(EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr),
              1);
    ASSERT_EQ(length, 32u);
    EXPECT_EQ(digest, kSkinPictureMask);
}

TEST(SkinPictureMask, AppliesToTheFirst32BytesOnly)
{
    // XOR with zero yields the mask byte itself, so a string of zeros shows exactly which bytes
    // were touched.
    std::string data(40, '\0');
    ApplySkinPictureMask(data);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<unsigned char>(data[i]), kSkinPictureMask[i]) << i;
    for (std::size_t i = 32; i < 40; ++i) EXPECT_EQ(data[i], '\0') << i;
    // The same call masks and unmasks, since a second XOR restores the input.
    ApplySkinPictureMask(data);
    EXPECT_EQ(data, std::string(40, '\0'));

    // A shorter file is descrambled over its whole length only.
    std::string shortData(5, '\0');
    ApplySkinPictureMask(shortData);
    ASSERT_EQ(shortData.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<unsigned char>(shortData[i]), kSkinPictureMask[i]);
}

TEST(SkinPictureFile, JoinsFolderAndBackslashName)
{
    EXPECT_EQ(SkinPicturePath("/opt/ombrix/", "image\\background.bmp"),
              "/opt/ombrix/image/background.bmp");
    EXPECT_EQ(SkinPicturePath("/opt/ombrix/", "a\\b\\c.gif"), "/opt/ombrix/a/b/c.gif");
    EXPECT_EQ(SkinPicturePath("", "x.bmp"), "x.bmp");
}

TEST(SkinPictureFile, ReadsAndDescrambles)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "image");
    // 62 bytes in all: 32 that must differ on disk and 30 that must be stored as they are.
    const std::string plain = "BM" + std::string(60, 'x');
    ASSERT_TRUE(WriteSkinPicture(dir.path() / "image" / "a.bmp", plain));
    const std::string stored = dir.Read("image/a.bmp");
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored.substr(0, 32), plain.substr(0, 32));
    EXPECT_EQ(stored.substr(32), plain.substr(32));
    EXPECT_EQ(ReadSkinPicture(dir.folder(), "image\\a.bmp"), plain);

    // An empty file, an absent one and a folder all give no value instead of an empty string.
    dir.Write("image/empty.bmp", "");
    EXPECT_FALSE(ReadSkinPicture(dir.folder(), "image\\empty.bmp"));
    EXPECT_FALSE(ReadSkinPicture(dir.folder(), "image\\missing.bmp"));
    EXPECT_FALSE(ReadSkinPicture(dir.folder(), "image"));

    // Written directly, without the mask, so reading applies the XOR to plain bytes. A file
    // shorter than the mask is still accepted and keeps its length.
    dir.Write("image/short.bmp", "abc");
    const auto shortPicture = ReadSkinPicture(dir.folder(), "image\\short.bmp");
    ASSERT_TRUE(shortPicture);
    ASSERT_EQ(shortPicture->size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>((*shortPicture)[0]), 'a' ^ kSkinPictureMask[0]);
}

TEST(SkinPictureFile, ShippedPicturesAreStoredScrambled)
{
    const std::filesystem::path images =
        std::filesystem::path(OMBRIX_SOURCE_DIR) / "data" / "image";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        const auto bytes = ReadSkinPicture(images.string() + "/", entry.path().filename().string());
        // An entry that cannot be read, a subfolder included, ends the test here.
        ASSERT_TRUE(bytes) << entry.path();
        EXPECT_EQ(bytes->substr(0, 2), "BM") << entry.path();
        ++count;
    }
    // A lower limit, so pictures can be added without changing the test, while a count below 31
    // fails.
    EXPECT_GE(count, 31);
}

}  // namespace
}  // namespace ombrix::skin
