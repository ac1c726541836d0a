// The per-user program folder of a read-only installed program: the first start, later starts
// that keep the user's values, and an upgrade of the installed skin.

#include "core/platform/profile.h"
#include "core/session/user_program_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ombrix::session {
namespace {

namespace fs = std::filesystem;

std::string Utf16Le(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// The shipped file's form: UTF-16LE with CRLF, Chinese in the skin texts.
std::string InstalledSettings(std::u16string_view version, std::u16string_view loginButton)
{
    return Utf16Le(
        u"[Information]\r\nversion=" + std::u16string(version) +
        u"\r\nipver=\r\nshortcut=0\r\n\r\n[login_win]\r\nbackground=image\\login_bg.bmp\r\n"
        u"\r\n[login_buttons]\r\nIDC_BUTTON_LOGIN=" +
        std::u16string(loginButton) + u"\r\n");
}

std::optional<std::string> Value(const fs::path& file, const char* section, const char* key)
{
    return platform::ReadProfileString(file, section, key);
}

mode_t Mode(const fs::path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class UserProgramFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed_.Write("setting.ini",
                         InstalledSettings(u"5.5.0.1", u"image\\a.bmp,登录,1,2,3,4,0"));
        fs::create_directory(installed_.path() / "image");
        installed_.Write("image/login_bg.bmp", "BM");
        for (const char* name : {"glist.dat", "rlist.dat", "ombrix.png", "ombrix-news"})
            installed_.Write(name, name);
    }

    ProgramFolder Start() { return ChooseProgramFolder(installed_.folder(), false, user()); }
    std::string user() const { return home_.folder() + "ombrix/"; }
    fs::path userFile() const { return fs::path(user()) / "setting.ini"; }

    test::TempDir installed_;
    test::TempDir home_;
};

TEST_F(UserProgramFolderTest, WritableInstalledFolderIsTheProgramFolder)
{
    EXPECT_TRUE(ProgramFolderIsWritable(installed_.path()));
    EXPECT_FALSE(ProgramFolderIsWritable(installed_.path() / "no-such-folder"));
    const ProgramFolder chosen = ChooseProgramFolder(installed_.folder(), true, user());
    EXPECT_FALSE(chosen.perUser);
    EXPECT_EQ(chosen.folder, installed_.folder());
    EXPECT_FALSE(fs::exists(user()));
}

TEST_F(UserProgramFolderTest, FirstStartFromReadOnlyFolderCopiesSettingsAndLinksTheRest)
{
    const ProgramFolder chosen = Start();
    ASSERT_TRUE(chosen.problem.empty()) << chosen.problem;
    EXPECT_TRUE(chosen.perUser);
    EXPECT_EQ(chosen.folder, user());
    EXPECT_EQ(Mode(user()), 0700u);

    EXPECT_EQ(test::ReadFileBytes(userFile()), installed_.Read("setting.ini"));
    EXPECT_EQ(Mode(userFile()), 0600u);
    for (const char* part : kInstalledParts) {
        SCOPED_TRACE(part);
        const fs::path link = fs::path(user()) / part;
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), installed_.path() / part);
    }
    EXPECT_EQ(test::ReadFileBytes(fs::path(user()) / "image" / "login_bg.bmp"), "BM");
}

TEST_F(UserProgramFolderTest, MissingHomeKeepsTheInstalledFolderAndSaysWhy)
{
    const ProgramFolder chosen = ChooseProgramFolder(installed_.folder(), false, "");
    EXPECT_FALSE(chosen.perUser);
    EXPECT_EQ(chosen.folder, installed_.folder());
    EXPECT_FALSE(chosen.problem.empty());
}

TEST_F(UserProgramFolderTest, LaterStartsKeepTheUsersValuesAndRepairLinks)
{
    ASSERT_TRUE(Start().perUser);
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Build", "ServiceBase", "http://me/"));
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Information", "ipver", "42"));
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "login_win", "background", "mine.bmp"));
    const std::string before = test::ReadFileBytes(userFile());
    // A link that points elsewhere (the program moved) is renewed; a file the user put in place
    // of a link stays.
    fs::remove(fs::path(user()) / "glist.dat");
    fs::create_symlink("/nonexistent/glist.dat", fs::path(user()) / "glist.dat");
    fs::remove(fs::path(user()) / "rlist.dat");
    test::WriteFileBytes(fs::path(user()) / "rlist.dat", "own");

    const ProgramFolder again = Start();
    ASSERT_TRUE(again.problem.empty()) << again.problem;
    EXPECT_TRUE(again.perUser);
    EXPECT_EQ(test::ReadFileBytes(userFile()), before);
    EXPECT_EQ(fs::read_symlink(fs::path(user()) / "glist.dat"), installed_.path() / "glist.dat");
    EXPECT_EQ(test::ReadFileBytes(fs::path(user()) / "rlist.dat"), "own");
}

TEST_F(UserProgramFolderTest, UpgradeTakesTheNewSkinAndKeepsBuildAndInformation)
{
    ASSERT_TRUE(Start().perUser);
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Build", "ServiceBase", "http://me/"));
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Information", "ipver", "42"));
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Information", "shortcut", "1"));

    // The package brings a new skin, a new version and a new default of section "Build".
    installed_.Write(
        "setting.ini",
        InstalledSettings(u"5.6.0.0", u"image\\b.bmp,登录并开始加速,5,6,7,8,0") +
            Utf16Le(u"[Build]\r\nServiceBase=http://new/\r\nNewsPage=http://news/\r\n").substr(2));
    const ProgramFolder upgraded = Start();
    ASSERT_TRUE(upgraded.problem.empty()) << upgraded.problem;

    const struct
    {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"login_buttons", "IDC_BUTTON_LOGIN", "image\\b.bmp,登录并开始加速,5,6,7,8,0"},
        {"Information", "version", "5.6.0.0"},
        {"Information", "ipver", "42"},
        {"Information", "shortcut", "1"},
        {"Build", "ServiceBase", "http://me/"},
        {"Build", "NewsPage", "http://news/"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.section) + "/" + e.key);
        EXPECT_EQ(Value(userFile(), e.section, e.key), e.value);
    }
    // Still the installed file's encoding, and still the user's alone.
    EXPECT_EQ(test::ReadFileBytes(userFile()).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Mode(userFile()), 0600u);

    // The same version again is no upgrade: the user's later values stay.
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "login_win", "background", "mine.bmp"));
    ASSERT_TRUE(Start().problem.empty());
    EXPECT_EQ(Value(userFile(), "login_win", "background"), "mine.bmp");
}

TEST(MergeInstalledSettings, VersionIsAlwaysTheInstalledOne)
{
    const struct
    {
        const char* user;
        const char* version;
        const char* ipver;
    } cases[] = {
        {"[Information]\nversion=1.0\nipver=7\n", "2.0", "7"},
        {"[information]\nVERSION=1.0\nIPVER=8\n", "2.0", "8"},
        {"[Build]\nServiceBase=x\n", "2.0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const auto merged = platform::ProfileDocument::Parse(
            MergeInstalledSettings("[Information]\nversion=2.0\nipver=0\n", c.user));
        EXPECT_EQ(merged.Get("Information", "version"), c.version);
        EXPECT_EQ(merged.Get("Information", "ipver"), c.ipver);
    }
}

}  // namespace
}  // namespace ombrix::session
