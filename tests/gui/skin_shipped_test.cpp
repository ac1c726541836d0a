// The skin that ships in data/: every window's pictures decode at the window's size, the
// outline is shaped, and every button key of the four windows is there with seven fields and a
// strip whose four states differ.

#include "core/platform/profile.h"
#include "core/resources/dialog_resources.h"
#include "core/resources/dialog_units.h"
#include "gui/framework/program_icon.h"
#include "gui/skin/button_layout.h"
#include "gui/skin/ini_file.h"
#include "gui/skin/mask_region.h"
#include "gui/skin/skin_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace ombrix::skin {
namespace {

// The closing slash is needed, as file names are appended to this directly.
const std::string kData = std::string(OMBRIX_SOURCE_DIR) + "/data/";

// What is checked for one window: the prefix of its two ini sections, the dialog template that
// fixes its size, and the keys of its buttons. A key is the name used in the ini file and need not
// look like a control identifier, as "cz_online" shows.
struct WindowKeys
{
    const char* skin;
    int dialog;
    std::vector<const char*> keys;
};

// Built on the first call and shared afterwards. "login" leads to the sections login_win and
// login_buttons. A button added to the skin is checked only once its key is listed here.
const std::vector<WindowKeys>& Windows()
{
    static const std::vector<WindowKeys> windows = {
        {"login",
         resources::kLoginDialog,
         {"IDC_BUTTON_LOGIN", "IDC_BUTTON_CLOSE", "IDC_BUTTON_MINIZE", "IDC_BUTTON_REGIST",
          "IDC_BUTTON_FIND_PASSWORD", "IDC_HOME", "cz_online"}},
        {"main",
         resources::kMainDialog,
         {"IDC_BUTTON_CLOSE", "IDC_BUTTON_MINIZE", "IDC_BUTTON_DISCONN", "IDC_BUTTON_CONNECT",
          "IDC_BUTTON_BACK", "IDC_BUTTON_CZ", "IDC_BUTTON_HELP", "IDC_BUTTON_USERCENTER",
          "IDC_BUTTON_GAMELIST", "IDC_BUTTON_IPLIST", "IDC_BUTTON5", "IDC_BUTTON6"}},
        {"ip",
         resources::kServerListDialog,
         {"IDC_BUTTON1", "IDC_BUTTON_SelectGame", "IDC_BUTTON_FLUSH"}},
        {"game", resources::kGameListDialog, {"OnBnClickedButtonGclose"}},
    };
    return windows;
}

TEST(ShippedSkin, SettingsFileIsUtf16AndKeepsTheProgramKeys)
{
    // The bytes are read raw because the profile reader hands out decoded values. FF FE is the
    // byte order mark of little-endian UTF-16.
    std::FILE* f = std::fopen((kData + "setting.ini").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char bom[2] = {};
    ASSERT_EQ(std::fread(bom, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(bom[0], 0xFF);
    EXPECT_EQ(bom[1], 0xFE);
    EXPECT_EQ(platform::ReadProfileString(kData + "setting.ini", "Information", "version"),
              "5.5.0.1");
    EXPECT_EQ(platform::ReadProfileString(kData + "setting.ini", "Information", "shortcut"), "0");
    EXPECT_EQ(platform::ReadProfileString(kData + "setting.ini", "Information", "ipver"), "");
}

TEST(ShippedSkin, EveryWindowHasItsPicturesAndButtons)
{
    IniFile ini;
    ini.SetFile(kData, "setting.ini");
    for (const WindowKeys& w : Windows()) {
        SCOPED_TRACE(w.skin);
        // The template's rectangle is in dialog units and has to be mapped to pixels before it can
        // be compared with a picture's size.
        const resources::PixelRect size =
            resources::MapDialogRect(resources::FindDialogTemplate(w.dialog)->rect);
        std::string value;
        // GetString returns true for an absent key as well, so it is the null check on the picture
        // that proves the entry. The string is reused for each lookup, so a picture is loaded
        // before the next one.
        ASSERT_TRUE(ini.GetString(value, 256, w.skin, "_win", "background", ""));
        const QImage background = LoadSkinBitmap(kData, value);
        ASSERT_FALSE(background.isNull()) << value;
        EXPECT_EQ(background.size(), QSize(size.width, size.height));
        ASSERT_TRUE(ini.GetString(value, 256, w.skin, "_win", "mask", ""));
        const QImage mask = LoadSkinBitmap(kData, value);
        ASSERT_FALSE(mask.isNull()) << value;
        EXPECT_EQ(mask.size(), background.size());
        const auto outline = MaskToRegion(mask);
        ASSERT_TRUE(outline);
        // Two opposite corners cut and the middle kept tell a shaped outline from a plain
        // rectangle. Pixels end at width - 1 and height - 1.
        EXPECT_FALSE(outline->contains(QPoint(0, 0)));
        EXPECT_FALSE(outline->contains(QPoint(size.width - 1, size.height - 1)));
        EXPECT_TRUE(outline->contains(QPoint(size.width / 2, size.height / 2)));

        for (const char* key : w.keys) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(ini.GetString(value, 256, w.skin, "_buttons", key, ""));
            const ButtonLayout layout = ParseButtonLayout(value);
            EXPECT_EQ(layout.fieldCount, 7);
            EXPECT_FALSE(layout.tooltip.empty());
            EXPECT_GT(layout.width, 0);
            EXPECT_GT(layout.height, 0);
            // The whole button must lie inside the window: in one 120 pixels wide, a button of
            // width 80 fits at x = 40, covering 40 to 119, but not at 41.
            EXPECT_TRUE(QRect(0, 0, size.width, size.height)
                            .contains(QRect(layout.x, layout.y, layout.width, layout.height)));
            const QImage strip = LoadSkinBitmap(kData, layout.picture);
            ASSERT_FALSE(strip.isNull()) << layout.picture;
            // The four states lie side by side, each as wide as the button, so an 80 x 30 button
            // needs a strip of at least 320 x 30. A narrower strip would not stop the copies
            // below, because QImage::copy fills what lies outside the picture with blank pixels.
            EXPECT_GE(strip.width(), 4 * layout.width);
            EXPECT_GE(strip.height(), layout.height);
            std::vector<QImage> states;
            for (int i = 0; i < 4; ++i)
                states.push_back(strip.copy(i * layout.width, 0, layout.width, layout.height));
            // Compares each pair once, six in all. A failure prints both numbers, so "02" means
            // the first and third state look alike.
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b) EXPECT_NE(states[a], states[b]) << a << b;
        }
    }
}

TEST(ShippedSkin, ProgramIconAndDesktopEntry)
{
    const QIcon icon = framework::LoadIconResource(framework::kProgramIcon);
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 128, 256}) {
        // QIcon::pixmap may return less than the size asked for but not more, so an icon without a
        // large enough picture fails the size check at 256.
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << size;
    }
    // An identifier that has no icon gives a null one, not the program's icon as a substitute.
    EXPECT_TRUE(framework::LoadIconResource(129).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString(kData + "ombrix.png")).isNull());

    // If the file cannot be opened the text stays empty, and each search below then fails.
    std::ifstream in(kData + "ombrix.desktop.in");
    std::stringstream text;
    text << in.rdbuf();
    const std::string entry = text.str();
    // The newline belongs to each piece, so a value with something appended does not match. The
    // folder must still be the @APP_FOLDER@ placeholder here. The quotes in Exec keep a folder
    // name with spaces in one argument.
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Name=珀汐\n",
                             "Exec=\"@APP_FOLDER@/ombrix\"\n", "Path=@APP_FOLDER@\n",
                             "Icon=@APP_FOLDER@/ombrix.png\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace ombrix::skin
