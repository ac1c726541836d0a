#include "gui/skin/color_static.h"

#include <gtest/gtest.h>
#include <QFontMetrics>

namespace ombrix::skin {
namespace {

// Where the label's picture holds ink.
struct Ink
{
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    std::vector<bool> rows;
};

// Strong red pixels: the label's ink when its colour is red.
Ink FindInk(const QImage& image)
{
    Ink ink;
    ink.rows.assign(image.height(), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                ink.rows[y] = true;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// Lines of text: runs of inked rows, where gaps of fewer than three rows (thin strokes that
// blend below the threshold) do not separate lines.
int Bands(const std::vector<bool>& rows)
{
    int bands = 0;
    int gap = 3;
    for (const bool inked : rows) {
        if (inked && gap >= 3) ++bands;
        gap = inked ? 0 : gap + 1;
    }
    return bands;
}

QImage Render(CColorStatic& label)
{
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

TEST(ColorStatic, StartsBlackAtSixteen)
{
    CColorStatic label;
    EXPECT_EQ(label.labelColor(), QColor(Qt::black));
    EXPECT_EQ(label.fontHeight(), 16);
    EXPECT_LE(QFontMetrics(label.LabelFont()).height(), 16);
}

TEST(ColorStatic, DrawsCentredFromTheTopInItsColour)
{
    CColorStatic label;
    label.resize(200, 60);
    label.SetLabelColor(Qt::red);
    label.setText(QStringLiteral("2025-12-31"));
    const Ink ink = FindInk(Render(label));
    ASSERT_GE(ink.right, 0);
    EXPECT_LT(ink.top, 16);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 3.0);
    EXPECT_EQ(Bands(ink.rows), 1);
}

TEST(ColorStatic, LineBreaksStartNewLinesAndWideTextIsCut)
{
    CColorStatic label;
    label.resize(200, 60);
    label.SetLabelColor(Qt::red);
    label.setText(QStringLiteral("AAAA\nBB"));
    EXPECT_EQ(Bands(FindInk(Render(label)).rows), 2);

    label.resize(40, 20);
    label.setText(QStringLiteral("MMMMMMMMMMMMMMMMMMMM"));
    const Ink wide = FindInk(Render(label));
    EXPECT_EQ(Bands(wide.rows), 1);  // not wrapped
    EXPECT_LE(wide.right, 39);
}

}  // namespace
}  // namespace ombrix::skin
