#include "gui/skin/ini_file.h"

#include "core/text/text_codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ombrix::skin {
namespace {

TEST(IniFile, ReadsSkinValuesWithDefaults)
{
    test::TempDir dir;
    // The Chinese text goes into the file as ANSI bytes while the expected value below is UTF-8,
    // so reading has to convert it.
    dir.Write("setting.ini",
              "[LOGIN_WIN]\r\nbackground=image\\login.bmp\r\n"
              "[login_buttons]\r\nIDC_BUTTON_LOGIN=image\\login_btn.bmp," +
                  platform::Utf8ToAnsi("登录") +
                  ",10,20,80,30,1\r\n"
                  "long=" +
                  std::string(300, 'x') + "\r\n");
    IniFile ini;
    ini.SetFile(dir.folder(), "setting.ini");
    EXPECT_EQ(ini.path(), dir.folder() + "setting.ini");

    struct Case
    {
        const char* prefix;
        const char* suffix;
        const char* key;
        const char* fallback;
        std::string expected;
    };
    // Letter case must not matter: "login" + "_win" has to find [LOGIN_WIN]. The size counts one
    // place more than the characters returned, so the 300-character value comes back as 255 for a
    // size of 256.
    const Case cases[] = {
        {"login", "_win", "background", "image\\background.bmp", "image\\login.bmp"},
        {"login", "_win", "mask", "image\\background.bmp", "image\\background.bmp"},
        {"login", "_buttons", "idc_button_login", "", "image\\login_btn.bmp,登录,10,20,80,30,1"},
        {"login", "_buttons", "long", "", std::string(255, 'x')},
        {"main", "_win", "background", "dflt", "dflt"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(ini.GetString(out, 256, c.prefix, c.suffix, c.key, c.fallback));
        EXPECT_EQ(out, c.expected) << c.key;
    }
    std::string untouched = "keep";
    EXPECT_FALSE(ini.GetString(untouched, 0, "login", "_win", "background", "d"));
    EXPECT_EQ(untouched, "keep");

    IniFile missing;
    missing.SetFile(dir.folder(), "nothing.ini");
    std::string out;
    EXPECT_TRUE(
        missing.GetString(out, 256, "login", "_win", "background", "image\\background.bmp"));
    EXPECT_EQ(out, "image\\background.bmp");
}

}  // namespace
}  // namespace ombrix::skin
