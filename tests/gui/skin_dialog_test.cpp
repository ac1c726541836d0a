#include "gui/skin/skin_dialog.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/text/text_codec.h"
#include "gui/skin/skin_button.h"
#include "gui_test_support.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace ombrix::skin {
namespace {

// Mask pixels of this colour are cut out of the window's outline; the black ones used here stay in
// it.
const QColor kMagenta(255, 0, 255);

// A program folder with a skin for the login template (353 × 241).
class SkinDialogTest : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    // Prepares the pictures the tests share. The mask has a magenta square of 10 × 10 in its top
    // left corner, so (9, 9) is cut out and (10, 0) is kept. The strip is 320 × 30, which makes
    // four button states of 80 × 30.
    void SetUp() override
    {
        common::SetAppFolder(dir_.folder());
        QImage mask = test::Filled(QSize(353, 241), Qt::black);
        QPainter p(&mask);
        p.fillRect(0, 0, 10, 10, kMagenta);
        p.end();
        Picture("image\\bg.bmp", test::Filled(QSize(353, 241), QColor(20, 40, 160)));
        Picture("image\\mask.bmp", mask);
        Picture("image\\strip.bmp", test::Filled(QSize(320, 30), QColor(0, 160, 0)));
    }
    // Stores the picture masked, under the backslash name that the settings use for it.
    void Picture(const std::string& name, const QImage& image)
    {
        test::WriteSkinPicture(dir_, name, test::Encode(image, "BMP"));
    }
    void Settings(const std::string& text) { dir_.Write("setting.ini", text); }

    test::TempDir dir_;
};

TEST(OutlineMode, WaylandHasNoWindowShapes)
{
    struct Case
    {
        const char* platform;
        OutlineMode mode;
    };
    const Case cases[] = {
        {"xcb", OutlineMode::Shape},
        {"offscreen", OutlineMode::Shape},
        {"wayland", OutlineMode::Transparency},
        {"wayland-egl", OutlineMode::Transparency},
        {"", OutlineMode::Shape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(OutlineModeFor(c.platform), c.mode);
    }
}

// Both modes keep the outline as the window's mask (its shape on X11, its input region on
// Wayland); the transparency mode leaves the pixels outside it transparent, the shape mode
// leaves them to the window system's cut.
TEST_F(SkinDialogTest, OutsideTheOutlineIsCutOrTransparent)
{
    Settings("[LOGIN_WIN]\nbackground=image\\bg.bmp\nmask=image\\mask.bmp\n");
    for (const OutlineMode mode : {OutlineMode::Shape, OutlineMode::Transparency}) {
        const bool transparent = mode == OutlineMode::Transparency;
        SCOPED_TRACE(transparent ? "transparency" : "shape");
        CSkinDialog dialog(resources::LoginDialogTemplate());
        dialog.UseOutlineMode(mode);
        dialog.Create();
        dialog.LoadSkin("setting.ini", "login");
        EXPECT_EQ(dialog.testAttribute(Qt::WA_TranslucentBackground), transparent);
        EXPECT_FALSE(dialog.mask().contains(QPoint(5, 5)));
        EXPECT_TRUE(dialog.mask().contains(QPoint(10, 0)));
        const QImage shot = dialog.grab().toImage();
        EXPECT_EQ(shot.hasAlphaChannel(), transparent);
        EXPECT_EQ(shot.pixelColor(340, 100), QColor(20, 40, 160));
        EXPECT_EQ(shot.pixelColor(10, 0), QColor(20, 40, 160));
        if (transparent) EXPECT_EQ(shot.pixelColor(5, 5).alpha(), 0);
    }
}

TEST_F(SkinDialogTest, LoadsBackgroundAndOutline)
{
    // The section is in capitals here and in small letters in the next test; both are found, so
    // its case does not matter.
    Settings("[LOGIN_WIN]\nbackground=image\\bg.bmp\nmask=image\\mask.bmp\n");
    CSkinDialog dialog(resources::LoginDialogTemplate());
    dialog.Create();
    dialog.LoadSkin("setting.ini", "login");
    EXPECT_EQ(dialog.background().size(), QSize(353, 241));
    const QRegion outline = dialog.mask();
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(9, 9)));
    EXPECT_TRUE(outline.contains(QPoint(10, 0)));
    EXPECT_TRUE(outline.contains(QPoint(352, 240)));
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixelColor(340, 100), QColor(20, 40, 160));
}

// Without a mask key the outline comes from image\background.bmp, not from the background picture
// that the settings name. That file is magenta only in its last pixel, (352, 240), so exactly this
// corner shows which picture was used.
TEST_F(SkinDialogTest, MissingMaskKeyTakesTheDefaultPicture)
{
    QImage other = test::Filled(QSize(353, 241), Qt::black);
    other.setPixelColor(352, 240, kMagenta);
    Picture("image\\background.bmp", other);
    Settings("[login_win]\nbackground=image\\bg.bmp\n");
    CSkinDialog dialog(resources::LoginDialogTemplate());
    dialog.Create();
    dialog.LoadSkin("setting.ini", "login");
    EXPECT_EQ(dialog.background().pixelColor(5, 5), QColor(20, 40, 160));
    EXPECT_TRUE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(dialog.mask().contains(QPoint(352, 240)));
}

TEST_F(SkinDialogTest, OutlineEdgeCases)
{
    Picture("image\\small.bmp", test::Filled(QSize(100, 50), Qt::black));
    Picture("image\\magenta.bmp", test::Filled(QSize(353, 241), kMagenta));
    Settings(
        "[small_win]\nbackground=image\\bg.bmp\nmask=image\\small.bmp\n"
        "[gone_win]\nmask=image\\magenta.bmp\n"
        "[plain_win]\nbackground=image\\bg.bmp\nmask=image\\nothing.bmp\n");
    CSkinDialog small(resources::LoginDialogTemplate());
    small.LoadSkin("setting.ini", "small");
    // A mask smaller than the dialog also limits the outline: whatever lies beyond its 100 × 50 is
    // cut away.
    EXPECT_EQ(small.mask().boundingRect(), QRect(0, 0, 100, 50));
    EXPECT_FALSE(small.mask().contains(QPoint(200, 100)));

    CSkinDialog gone(resources::LoginDialogTemplate());
    gone.LoadSkin("setting.ini", "gone");
    // An all-magenta mask keeps no pixel, so nothing of the dialog's rectangle may remain in the
    // outline.
    EXPECT_TRUE(gone.mask().intersected(gone.rect()).isEmpty());
    EXPECT_TRUE(gone.background().isNull());

    CSkinDialog plain(resources::LoginDialogTemplate());
    plain.LoadSkin("setting.ini", "plain");
    // Qt returns an empty region from mask() when none is set. A key naming a missing picture thus
    // differs from a missing key, which falls back to the default picture.
    EXPECT_TRUE(plain.mask().isEmpty());  // stays rectangular
    EXPECT_FALSE(plain.background().isNull());

    CSkinDialog none(resources::LoginDialogTemplate());
    none.LoadSkin("", "small");
    EXPECT_TRUE(none.background().isNull());
}

// Covers a complete value, an empty tooltip, an overlong value and a missing key. The value for
// IDC_HOME has 6 + 240 + 14 = 260 characters; cut to 255 it ends in ",tip,1,2,", which is four
// fields and short of the six a geometry needs.
TEST_F(SkinDialogTest, LaysOutButtonsFromTheirValues)
{
    // Without a byte-order mark the file is read in the ANSI code page.
    Settings(
        platform::Utf8ToAnsi("[login_buttons]\n"
                             "IDC_BUTTON_LOGIN=image\\strip.bmp,登录,10,20,80,30,1\n"
                             "IDC_BUTTON_CLOSE=image\\strip.bmp,,10,20,80,30,1\n"
                             "IDC_HOME=image\\" +
                             std::string(240, 'p') + ",tip,1,2,3,4,1\n"));
    CSkinDialog dialog(resources::LoginDialogTemplate());
    // Declared after the dialog and so destroyed before it. A Qt parent deletes the children it
    // still has, which must not happen to objects on the stack.
    CSkinButton login, close, home, minimise;
    dialog.Create();
    // Binds the skin button to the template's control with this id; a failure ends the test, as
    // the layout checks would mean nothing without it.
    ASSERT_TRUE(dialog.SubclassDlgItem(resources::kIdcButtonLogin, &login));
    ASSERT_TRUE(dialog.SubclassDlgItem(resources::kIdcButtonClose, &close));
    ASSERT_TRUE(dialog.SubclassDlgItem(resources::kIdcHome, &home));
    ASSERT_TRUE(dialog.SubclassDlgItem(resources::kIdcButtonMinize, &minimise));
    dialog.LayoutSkinButton(login, "IDC_BUTTON_LOGIN", "setting.ini", "login");
    dialog.LayoutSkinButton(close, "IDC_BUTTON_CLOSE", "setting.ini", "login");
    dialog.LayoutSkinButton(home, "IDC_HOME", "setting.ini", "login");
    dialog.LayoutSkinButton(minimise, "IDC_BUTTON_MINIZE", "setting.ini", "login");

    EXPECT_EQ(login.geometry(), QRect(10, 20, 80, 30));
    EXPECT_EQ(login.toolTip(), QStringLiteral("登录"));
    EXPECT_TRUE(login.border());
    EXPECT_EQ(login.StateImage(CSkinButton::Face::Normal).size(), QSize(80, 30));
    EXPECT_EQ(login.StateImage(CSkinButton::Face::Normal).pixelColor(1, 1), QColor(0, 160, 0));

    // An empty tooltip field shifts the fields: tooltip "10", at (20, 80), 30 × 1, no edge.
    EXPECT_EQ(close.toolTip(), QStringLiteral("10"));
    // Only the size given in the value counts, so the button becomes one pixel high although the
    // strip's cells are 80 × 30.
    EXPECT_EQ(close.geometry(), QRect(20, 80, 30, 1));
    EXPECT_FALSE(close.border());

    // Cut to 255 characters before splitting: only picture and tooltip remain, so the button
    // keeps its template place.
    EXPECT_EQ(home.geometry(), QRect(104, 29, 75, 41));
    EXPECT_EQ(home.toolTip(), QStringLiteral("tip"));

    // A missing key leaves the button where the template puts it, without images.
    EXPECT_EQ(minimise.geometry(), QRect(149, 0, 24, 23));
    EXPECT_TRUE(minimise.StateImage(CSkinButton::Face::Normal).isNull());
}

// The template has an edit field and a default button because those are what Return would normally
// act on, while Escape would normally close a dialog. Both counters must stay at 0 and the dialog
// must stay visible, whichever control has the focus.
TEST_F(SkinDialogTest, SwallowsReturnAndEscapeForEveryControl)
{
    static constexpr resources::ControlTemplate kControls[] = {
        {100, resources::ControlKind::Edit, 0, {10, 10, 80, 12}, ""},
        {resources::kIdOk,
         resources::ControlKind::PushButton,
         resources::kDefaultButton,
         {10, 30, 50, 14},
         "OK"},
    };
    static constexpr resources::DialogTemplate kTemplate{
        1, resources::kPopup, {0, 0, 120, 60}, "", "", 8, kControls};
    CSkinDialog dialog(kTemplate);
    dialog.Create();
    dialog.show();
    auto* edit = dialog.GetDlgItemAs<QLineEdit>(100);
    int returns = 0, oks = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returns; });
    QObject::connect(dialog.GetDlgItemAs<QPushButton>(resources::kIdOk), &QPushButton::clicked,
                     [&] { ++oks; });
    // The cast gives both list entries the type QWidget*, without which the loop's list would have
    // no common type.
    for (QWidget* target : {static_cast<QWidget*>(edit), dialog.GetDlgItem(resources::kIdOk)}) {
        target->setFocus();
        test::Key(target, Qt::Key_Return);
        test::Key(target, Qt::Key_Enter);
        test::Key(target, Qt::Key_Escape);
    }
    EXPECT_EQ(returns, 0);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dialog.isVisible());
    // An ordinary key must still reach the edit field, so the dialog may swallow no more than the
    // keys above.
    edit->setFocus();
    test::Key(edit, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
}

TEST_F(SkinDialogTest, DraggingTheFreeSurfaceMovesTheWindow)
{
    CSkinDialog dialog(resources::LoginDialogTemplate());
    dialog.Create();
    dialog.move(100, 100);
    dialog.show();
    // Read back after show() and not assumed to be (100, 100), since the platform may place the
    // window elsewhere.
    const QPoint start = dialog.pos();
    const QPoint free(30, 60);
    const QPoint global = dialog.mapToGlobal(free);
    test::SendMouse(&dialog, QEvent::MouseButtonPress, free, Qt::LeftButton, Qt::LeftButton,
                    global);
    // Only the global position changes, by (50, 30); the local one stays the same, as it does when
    // a window follows the pointer. The move therefore has to be worked out from global positions.
    // As in real Qt moves, the event names no button of its own but reports the left one as held.
    test::SendMouse(&dialog, QEvent::MouseMove, free, Qt::NoButton, Qt::LeftButton,
                    global + QPoint(50, 30));
    test::SendMouse(&dialog, QEvent::MouseButtonRelease, free, Qt::LeftButton, Qt::NoButton,
                    global + QPoint(50, 30));
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 30));

    // Press and release without moving leaves it where it is.
    const QPoint here = dialog.pos();
    // This press must start a new drag from the current place; a start point left over from the
    // first drag would make the window jump.
    test::Press(&dialog, free);
    test::Release(&dialog, free);
    EXPECT_EQ(dialog.pos(), here);
    // Moving without the button held does nothing either.
    test::MoveFree(&dialog, free + QPoint(20, 20));
    EXPECT_EQ(dialog.pos(), here);
}

}  // namespace
}  // namespace ombrix::skin
