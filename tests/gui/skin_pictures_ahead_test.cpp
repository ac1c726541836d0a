#include "gui/skin/skin_pictures_ahead.h"

#include "core/common/app_paths.h"
#include "gui/skin/mask_region.h"
#include "gui/skin/skin_bitmap.h"
#include "gui/skin/skin_picture_file.h"
#include "gui_test_support.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <string>

namespace ombrix::skin {
namespace {

// A program folder with the skin "next": a background, a mask whose top-left corner is cut
// away, and two button strips, one of them named by a key that is not asked for.
class SkinPicturesAheadTest : public ::testing::Test
{
protected:
    test::ScopedProcessSettings settings_;
    test::TempDir dir_;

    void SetUp() override
    {
        common::SetAppFolder(dir_.folder());
        QImage mask = test::Filled(QSize(120, 80), Qt::black);
        QPainter p(&mask);
        p.fillRect(0, 0, 20, 10, QColor(255, 0, 255));
        p.end();
        Picture("image\\next_bg.bmp", test::Filled(QSize(120, 80), QColor(20, 40, 160)));
        Picture("image\\next_mask.bmp", mask);
        Picture("image\\next_ok.bmp", test::Filled(QSize(40, 10), QColor(0, 160, 0)));
        Picture("image\\next_other.bmp", test::Filled(QSize(40, 10), QColor(160, 0, 0)));
        dir_.Write("setting.ini",
                   "[next_win]\nbackground=image\\next_bg.bmp\n"
                   "mask=image\\next_mask.bmp\n[next_buttons]\n"
                   "OK=image\\next_ok.bmp,,0,0,10,10,0\n"
                   "OTHER=image\\next_other.bmp,,0,0,10,10,0\n");
    }

    void Picture(const std::string& name, const QImage& image)
    {
        test::WriteSkinPicture(dir_, name, test::Encode(image, "BMP"));
    }

    std::string Path(const std::string& name) const
    {
        return SkinPicturePath(common::AppFolder(), name);
    }
};

TEST_F(SkinPicturesAheadTest, TheNextWindowTakesItsStripsAndOutlineDecodedOnce)
{
    {
        SkinPicturesAhead ahead;
        ahead.Start("setting.ini", "next", {"OK"});
    }  // the decoding has ended
    // What was decoded ahead is what the window would have decoded itself, and it is taken once.
    const auto strip = TakeSkinPictureAhead(Path("image\\next_ok.bmp"));
    ASSERT_TRUE(strip.has_value());
    EXPECT_EQ(*strip, LoadSkinBitmap(common::AppFolder(), "image\\next_ok.bmp"));
    EXPECT_FALSE(TakeSkinPictureAhead(Path("image\\next_ok.bmp")).has_value());
    // Only the buttons named were decoded; of the mask only its outline is kept, and the
    // background is left to the window.
    EXPECT_FALSE(TakeSkinPictureAhead(Path("image\\next_other.bmp")).has_value());
    EXPECT_FALSE(TakeSkinPictureAhead(Path("image\\next_mask.bmp")).has_value());
    EXPECT_FALSE(TakeSkinPictureAhead(Path("image\\next_bg.bmp")).has_value());
    const auto outline = TakeSkinOutlineAhead(Path("image\\next_mask.bmp"));
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(*outline, *MaskToRegion(LoadSkinBitmap(common::AppFolder(), "image\\next_mask.bmp")));
    EXPECT_FALSE(outline->contains(QPoint(19, 9)));
    EXPECT_TRUE(outline->contains(QPoint(20, 0)));
}

TEST_F(SkinPicturesAheadTest, LoadingAfterTheDecodingUsesItAndAChangedFileIsReadAgain)
{
    {
        SkinPicturesAhead ahead;
        ahead.Start("setting.ini", "next", {"OK"});
    }
    // The skin changes on disk after the decoding: the new picture is shown, not the old one.
    Picture("image\\next_ok.bmp", test::Filled(QSize(60, 40), QColor(200, 200, 0)));
    std::filesystem::last_write_time(
        Path("image\\next_ok.bmp"),
        std::filesystem::last_write_time(Path("image\\next_ok.bmp")) + std::chrono::seconds(2));
    const QImage strip = LoadSkinBitmap(common::AppFolder(), "image\\next_ok.bmp");
    EXPECT_EQ(strip.size(), QSize(60, 40));
    EXPECT_EQ(strip.pixelColor(0, 0), QColor(200, 200, 0));
    // The unchanged outline comes from the decoding.
    const auto outline = LoadSkinOutline(common::AppFolder(), "image\\next_mask.bmp");
    ASSERT_TRUE(outline.has_value());
    EXPECT_FALSE(outline->contains(QPoint(0, 0)));
    EXPECT_TRUE(outline->contains(QPoint(119, 79)));
    EXPECT_FALSE(TakeSkinOutlineAhead(Path("image\\next_mask.bmp")).has_value());
}

TEST_F(SkinPicturesAheadTest, TakingWhileTheDecodingRunsWaitsForIt)
{
    SkinPicturesAhead ahead;
    ahead.Start("setting.ini", "next", {"OK"});
    // Asked at once, before the thread can have finished: the answer is the decoded picture,
    // never a miss that would decode the file a second time.
    EXPECT_TRUE(TakeSkinPictureAhead(Path("image\\next_ok.bmp")).has_value());
    EXPECT_TRUE(TakeSkinOutlineAhead(Path("image\\next_mask.bmp")).has_value());
    // A second start of the same object does nothing.
    ahead.Start("setting.ini", "next", {"OK"});
    EXPECT_FALSE(TakeSkinPictureAhead(Path("image\\next_ok.bmp")).has_value());
}

}  // namespace
}  // namespace ombrix::skin
