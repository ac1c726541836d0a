/*
 * Checks that MaskToRegion turns a picture into the region of its pixels that are not exactly
 * magenta, using hand-picked points and a slow reference that adds one pixel at a time. A null
 * picture gives no region, while an all-magenta one gives a region that is empty, so the tests
 * assert the optional before they look inside it.
 */
#include "gui/skin/mask_region.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace ombrix::skin {
namespace {

const QColor kMagenta(255, 0, 255);

// Two regions cover the same pixels exactly when their symmetric difference is empty, whatever
// rectangles each was put together from.
bool SameArea(const QRegion& a, const QRegion& b)
{
    return a.xored(b).isEmpty();
}

// The reference result. The 0xFFFFFF mask drops the alpha byte before the comparison, so
// 0xFFFF00FF and 0x00FF00FF both count as magenta.
QRegion DirectRegion(const QImage& image)
{
    QRegion region;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFF00FF) region += QRect(x, y, 1, 1);
    return region;
}

TEST(MaskToRegion, NoPictureNoRegion)
{
    EXPECT_FALSE(MaskToRegion(QImage()).has_value());
}

TEST(MaskToRegion, CutsMagentaCorners)
{
    QImage mask(40, 30, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter p(&mask);
    // Each square covers five pixels a side, so (4, 4) is still cut and (5, 0) is the first pixel
    // kept beside it. The edges between the corners stay black, which is why the bounding
    // rectangle remains the full 40 x 30.
    for (const QPoint corner : {QPoint(0, 0), QPoint(35, 0), QPoint(0, 25), QPoint(35, 25)})
        p.fillRect(QRect(corner, QSize(5, 5)), kMagenta);
    p.end();
    const auto region = MaskToRegion(mask);
    ASSERT_TRUE(region);
    EXPECT_FALSE(region->contains(QPoint(0, 0)));
    EXPECT_FALSE(region->contains(QPoint(39, 29)));
    EXPECT_FALSE(region->contains(QPoint(4, 4)));
    EXPECT_TRUE(region->contains(QPoint(5, 0)));
    EXPECT_TRUE(region->contains(QPoint(20, 15)));
    EXPECT_EQ(region->boundingRect(), QRect(0, 0, 40, 30));
    EXPECT_TRUE(SameArea(*region, DirectRegion(mask)));
}

TEST(MaskToRegion, AllMagentaIsEmpty)
{
    QImage mask(16, 16, QImage::Format_RGB32);
    mask.fill(kMagenta);
    const auto region = MaskToRegion(mask);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->isEmpty());
}

TEST(MaskToRegion, OnlyExactMagentaIsCut)
{
    QImage mask(3, 1, QImage::Format_RGB32);
    // One step off in blue or red is enough to keep a pixel: 0xFF00FE and 0xFE00FF stay, 0xFF00FF
    // goes.
    mask.setPixelColor(0, 0, kMagenta);
    mask.setPixelColor(1, 0, QColor(255, 0, 254));
    mask.setPixelColor(2, 0, QColor(254, 0, 255));
    const auto region = MaskToRegion(mask);
    ASSERT_TRUE(region);
    EXPECT_FALSE(region->contains(QPoint(0, 0)));
    EXPECT_TRUE(region->contains(QPoint(1, 0)));
    EXPECT_TRUE(region->contains(QPoint(2, 0)));
}

TEST(MaskToRegion, AlphaIsNotCompared)
{
    QImage mask(2, 1, QImage::Format_ARGB32);
    mask.setPixel(0, 0, qRgba(255, 0, 255, 0));
    mask.setPixel(1, 0, qRgba(255, 0, 255, 255));
    // The conversion drops alpha and keeps the colour, so the transparent and the opaque magenta
    // pixel are both cut.
    const auto region = MaskToRegion(mask.convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->isEmpty());
}

TEST(MaskToRegion, BatchingKeepsTheOutline)
{
    // A checkerboard of single pixels: 100 × 100 / 2 = 5000 runs, more than two batches.
    QImage mask(100, 100, QImage::Format_RGB32);
    // White pixels touch each other only at their corners, so no two of them join into a longer
    // run.
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixelColor(x, y, (x + y) % 2 ? kMagenta : QColor(Qt::white));
    const auto region = MaskToRegion(mask);
    ASSERT_TRUE(region);
    EXPECT_TRUE(SameArea(*region, DirectRegion(mask)));
    EXPECT_TRUE(region->contains(QPoint(0, 0)));
    EXPECT_FALSE(region->contains(QPoint(1, 0)));
    EXPECT_TRUE(region->contains(QPoint(99, 99)));
    // Exactly one batch's worth and one more.
    for (int runs : {kRegionBatch, kRegionBatch + 1}) {
        // Black at even x and magenta at odd x give exactly this many runs of one pixel.
        QImage strip(2 * runs, 1, QImage::Format_RGB32);
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixelColor(x, 0, x % 2 ? kMagenta : QColor(Qt::black));
        const auto r = MaskToRegion(strip);
        ASSERT_TRUE(r);
        EXPECT_TRUE(SameArea(*r, DirectRegion(strip))) << runs;
        // The last run sits at x = 2 * runs - 2; finding it shows that the final, partly filled
        // batch was added too.
        EXPECT_TRUE(r->contains(QPoint(2 * runs - 2, 0)));
    }
}

}  // namespace
}  // namespace ombrix::skin
