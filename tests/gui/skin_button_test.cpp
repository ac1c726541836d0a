/*
 * Drives a skinned button with synthetic mouse, focus and enable events and checks which of its
 * four faces it shows and when it clicks. The fixture applies a strip with one plain colour per
 * state, so a single pixel of a grabbed picture tells which face was painted. Later tests apply a
 * strip again to change the border or to take the images away. Hovering, the held press and the
 * pointer's position together decide the face, so the order of events within a test matters.
 */
#include "gui/skin/skin_button.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <QFocusEvent>
#include <QPainter>

namespace ombrix::skin {
namespace {

using Face = CSkinButton::Face;

// A strip whose four states are filled with four colours, left to right.
class SkinButtonTest : public ::testing::Test
{
protected:
    // Writes a 160 × 20 strip of four 40 × 20 cells and applies it without a border. The painter
    // is ended before the strip is encoded, so that nothing is still drawing on the image. The
    // click handler captures the fixture, which is sound because the button is a member and its
    // connection ends with it.
    void SetUp() override
    {
        QImage strip(4 * 40, 20, QImage::Format_RGB32);
        QPainter p(&strip);
        const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        for (int i = 0; i < 4; ++i) p.fillRect(i * 40, 0, 40, 20, colors[i]);
        p.end();
        test::WriteSkinPicture(dir_, "image\\strip.bmp", test::Encode(strip, "BMP"));
        button_.resize(40, 20);
        button_.ApplyStrip(dir_.folder(), "image\\strip.bmp", 40, 20, 0);
        QObject::connect(&button_, &QAbstractButton::clicked, [this] { ++clicks_; });
    }

    // Declared before the button, so the folder is created first and outlives it.
    test::TempDir dir_;
    CSkinButton button_;
    int clicks_ = 0;
    const QPoint inside_{10, 10};
    // On the same row as inside_ but beyond the button's width of 40.
    const QPoint outside_{80, 10};
};

// The cells run pressed, normal, hover, disabled, not in the order a reader might expect: Hover,
// for example, is the third cell, x from 80 to 119, and therefore blue. The last check goes
// through painting, the others read the cut images directly.
TEST_F(SkinButtonTest, CutsTheFourStatesFromTheStrip)
{
    EXPECT_EQ(button_.StateImage(Face::Pressed).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(button_.StateImage(Face::Normal).pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(button_.StateImage(Face::Hover).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(button_.StateImage(Face::Disabled).pixelColor(5, 5), QColor(Qt::gray));
    EXPECT_EQ(button_.StateImage(Face::Normal).size(), QSize(40, 20));
    EXPECT_EQ(button_.grab().toImage().pixelColor(20, 10), QColor(Qt::green));
}

TEST_F(SkinButtonTest, HoverFollowsThePointer)
{
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
    test::Enter(&button_, inside_);
    test::MoveFree(&button_, inside_);
    EXPECT_TRUE(button_.hovering());
    EXPECT_EQ(button_.CurrentFace(), Face::Hover);
    EXPECT_EQ(button_.grab().toImage().pixelColor(20, 10), QColor(Qt::blue));
    test::Leave(&button_);
    EXPECT_FALSE(button_.hovering());
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(SkinButtonTest, PressShowsPressedAndReleaseOverClicks)
{
    test::MoveFree(&button_, inside_);
    test::Press(&button_, inside_);
    // The press ends hovering, which is why the release below leads to Normal and not to Hover
    // although the pointer never left.
    EXPECT_FALSE(button_.hovering());
    EXPECT_TRUE(button_.pressed());
    EXPECT_EQ(button_.CurrentFace(), Face::Pressed);
    EXPECT_EQ(button_.grab().toImage().pixelColor(20, 10), QColor(Qt::red));
    test::Release(&button_, inside_);
    EXPECT_FALSE(button_.pressed());
    EXPECT_EQ(clicks_, 1);
    // Normal until the next move arms hovering again.
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
    test::MoveFree(&button_, inside_);
    EXPECT_EQ(button_.CurrentFace(), Face::Hover);
}

TEST_F(SkinButtonTest, DragOffAndBackTracksThePushedState)
{
    test::Press(&button_, inside_);
    test::MoveHeld(&button_, outside_);
    // The press stays held while the pointer is off the button; only the face falls back to
    // Normal. Coming back shows Pressed again, and the release there still clicks.
    EXPECT_TRUE(button_.pressed());
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
    test::MoveHeld(&button_, inside_);
    EXPECT_EQ(button_.CurrentFace(), Face::Pressed);
    test::Release(&button_, inside_);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(SkinButtonTest, ReleaseElsewhereDoesNotClick)
{
    test::Press(&button_, inside_);
    test::MoveHeld(&button_, outside_);
    test::Release(&button_, outside_);
    EXPECT_EQ(clicks_, 0);
    EXPECT_FALSE(button_.pressed());
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
}

// Losing the focus drops both the button's own press and Qt's down state; if either survived, the
// later release could still click. After that a move counts as a hover even with the mouse button
// held, and the release is ignored.
TEST_F(SkinButtonTest, FocusLostWhileHeldCancelsThePress)
{
    test::Press(&button_, inside_);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&button_, &out);
    EXPECT_FALSE(button_.pressed());
    EXPECT_FALSE(button_.isDown());
    EXPECT_EQ(button_.CurrentFace(), Face::Normal);
    test::MoveHeld(&button_, inside_);
    EXPECT_EQ(button_.CurrentFace(), Face::Hover);
    test::Release(&button_, inside_);
    EXPECT_EQ(clicks_, 0);
}

// Qt delivers the second press of a quick pair as a double-click event instead of a press. The
// button has to treat it as one, or fast clicking would lose every other click: here two releases
// must give two clicks.
TEST_F(SkinButtonTest, DoubleClickCountsAsASecondPress)
{
    test::Press(&button_, inside_);
    test::Release(&button_, inside_);
    test::DoubleClick(&button_, inside_);
    EXPECT_TRUE(button_.pressed());
    EXPECT_EQ(button_.CurrentFace(), Face::Pressed);
    test::Release(&button_, inside_);
    EXPECT_EQ(clicks_, 2);
}

TEST_F(SkinButtonTest, DisabledShowsItsImageAndIgnoresTheMouse)
{
    button_.setEnabled(false);
    EXPECT_EQ(button_.CurrentFace(), Face::Disabled);
    EXPECT_EQ(button_.grab().toImage().pixelColor(20, 10), QColor(Qt::gray));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside_), QPointF(inside_),
                      QPointF(button_.mapToGlobal(inside_)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&button_, &press);  // a disabled widget gets no mouse input
    test::Release(&button_, inside_);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(SkinButtonTest, HoverArmsWithoutATooltip)
{
    // Hovering must not depend on a tooltip being set, so this is checked before the first SetTip.
    EXPECT_TRUE(button_.toolTip().isEmpty());
    test::MoveFree(&button_, inside_);
    EXPECT_TRUE(button_.hovering());
    button_.SetTip("开始加速");
    EXPECT_EQ(button_.toolTip(), QStringLiteral("开始加速"));
    button_.SetTip("停止");
    EXPECT_EQ(button_.toolTip(), QStringLiteral("停止"));
}

// The corner pixel tells the edge: Midlight when raised, Dark when sunken, the strip's own green
// when there is none. A disabled button with a border stays raised. A border value of 65536 counts
// as none, as in the layout parser.
TEST_F(SkinButtonTest, EdgeIsRaisedOrSunkenOnlyWithABorder)
{
    const QRgb light = button_.palette().color(QPalette::Midlight).rgb();
    const QRgb shadow = button_.palette().color(QPalette::Dark).rgb();
    // No edge: the corner shows the image.
    EXPECT_EQ(button_.grab().toImage().pixelColor(0, 0), QColor(Qt::green));
    button_.ApplyStrip(dir_.folder(), "image\\strip.bmp", 40, 20, 1);
    EXPECT_TRUE(button_.border());
    EXPECT_EQ(button_.grab().toImage().pixel(0, 0), light);  // raised
    test::Press(&button_, inside_);
    EXPECT_EQ(button_.grab().toImage().pixel(0, 0), shadow);  // sunken
    test::Release(&button_, inside_);
    button_.setEnabled(false);
    EXPECT_EQ(button_.grab().toImage().pixel(0, 0), light);
    button_.ApplyStrip(dir_.folder(), "image\\strip.bmp", 40, 20, 65536);
    EXPECT_FALSE(button_.border());
}

TEST_F(SkinButtonTest, WithoutAStripDrawsTheFaceColour)
{
    // The picture does not exist, yet the border value of -1 still takes effect. The pixel checked
    // below lies in the middle, away from that edge.
    button_.ApplyStrip(dir_.folder(), "image\\missing.bmp", 40, 20, -1);
    EXPECT_TRUE(button_.StateImage(Face::Normal).isNull());
    EXPECT_TRUE(button_.border());
    const QImage shot = button_.grab().toImage();
    EXPECT_EQ(shot.pixel(20, 10), button_.palette().color(QPalette::Button).rgb());
}

TEST_F(SkinButtonTest, DisabledCaptionIsEtched)
{
    button_.ApplyStrip(dir_.folder(), "image\\missing.bmp", 40, 20, 0);
    button_.resize(60, 24);
    QFont big = button_.font();
    // A large solid square leaves pixels inside the glyph that are not blended with the
    // background, so the exact comparison with the grey can succeed.
    big.setPixelSize(20);
    button_.setFont(big);
    button_.setText(QStringLiteral("■"));
    button_.setEnabled(false);
    const QImage shot = button_.grab().toImage();
    // The highlight copy shows as a seam brighter than the face right and below the grey text.
    const int face = qRed(button_.palette().color(QPalette::Button).rgb());
    const QRgb gray = button_.palette().color(QPalette::Disabled, QPalette::WindowText).rgb();
    bool sawHilight = false;
    bool sawGray = false;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // The margin of 4 keeps small deviations from the face colour from passing as the
            // highlight.
            sawHilight |= qRed(shot.pixel(x, y)) > face + 4;
            sawGray |= shot.pixel(x, y) == gray;
        }
    }
    EXPECT_TRUE(sawHilight);
    EXPECT_TRUE(sawGray);
}

}  // namespace
}  // namespace ombrix::skin
