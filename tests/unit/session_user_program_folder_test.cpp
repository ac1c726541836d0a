// The per-user program folder of a read-only installed program: the first start, later starts
// that keep the user's values, an upgrade of the installed skin and settings, and folders or
// files that someone other than the user could have put there.

#include "core/platform/profile.h"
#include "core/session/settings_merge.h"
#include "core/session/user_program_folder.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace ombrix::session {
namespace {

namespace fs = std::filesystem;

// Writes the byte order mark, then each code unit low byte first. Every result carries its own
// mark, so text appended to another result must drop its first two bytes, or a stray mark would
// land in the middle of the file.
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
    // There is no section "Build" here, so a ServiceBase found in the user's copy of this file was
    // put there by the test.
    return Utf16Le(
        u"[Information]\r\nversion=" + std::u16string(version) +
        u"\r\nipver=\r\nshortcut=0\r\n\r\n[login_win]\r\nbackground=image\\login_bg.bmp\r\n"
        u"\r\n[login_buttons]\r\nIDC_BUTTON_LOGIN=" +
        std::u16string(loginButton) + u"\r\n");
}

// No value means the key is absent, which the tests tell apart from a key with empty text.
std::optional<std::string> Value(const fs::path& file, const char* section, const char* key)
{
    return platform::ReadProfileString(file, section, key);
}

// Looks at the path itself and does not follow a link at its end. A failed lookup gives 0, which
// matches none of the modes expected below, so a missing file fails the comparison.
mode_t Mode(const fs::path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Holds an installed folder, a home and a work folder, made anew for each test. The per-user
// folder is only a name below the home until a start or a test creates it, so a test can put
// something there before its first start.
class UserProgramFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed_.Write("setting.ini",
                         InstalledSettings(u"5.5.0.1", u"image\\a.bmp,登录,1,2,3,4,0"));
        fs::create_directory(installed_.path() / "image");
        installed_.Write("image/login_bg.bmp", "BM");
        // Each file holds its own name as content. The program ombrix-news is made executable and
        // stands for the helpers that must stay out of the user's folder.
        for (const char* name : {"glist.dat", "rlist.dat", "ombrix.png", "ombrix-news"})
            installed_.Write(name, name);
        ::chmod(installed_.File("ombrix-news").c_str(), 0755);
    }

    // Read-only is passed in as false, not set on the folder. The tests can therefore go on
    // changing the installed files between starts, and they also work as root, whom folder modes
    // do not stop.
    ProgramFolder Start() { return ChooseProgramFolder(installed_.folder(), false, user()); }
    // Ends in a slash because the chosen folder is compared with it as text; the refusal texts
    // name the same folder without one.
    std::string user() const { return home_.folder() + "ombrix/"; }
    fs::path userFile() const { return fs::path(user()) / "setting.ini"; }

    test::TempDir installed_;
    test::TempDir home_;
    test::TempDir work_;
};

TEST_F(UserProgramFolderTest, WritableInstalledFolderIsTheProgramFolder)
{
    EXPECT_TRUE(ProgramFolderIsWritable(installed_.path()));
    // A folder that does not exist counts as not writable.
    EXPECT_FALSE(ProgramFolderIsWritable(installed_.path() / "no-such-folder"));
    const ProgramFolder chosen = ChooseProgramFolder(installed_.folder(), true, user());
    EXPECT_FALSE(chosen.perUser);
    EXPECT_EQ(chosen.folder, installed_.folder());
    // With a writable program the per-user folder is not even created.
    EXPECT_FALSE(fs::exists(user()));
}

TEST_F(UserProgramFolderTest, FirstStartFromReadOnlyFolderCopiesSettingsAndLinksTheRest)
{
    const ProgramFolder chosen = Start();
    ASSERT_TRUE(chosen.problem.empty()) << chosen.problem;
    EXPECT_TRUE(chosen.perUser);
    EXPECT_EQ(chosen.folder, user());
    EXPECT_EQ(Mode(user()), 0700u);

    // The first copy is byte for byte, so encoding and line ends stay those of the installed file.
    EXPECT_EQ(test::ReadFileBytes(userFile()), installed_.Read("setting.ini"));
    EXPECT_EQ(Mode(userFile()), 0600u);
    for (const char* part : kInstalledParts) {
        SCOPED_TRACE(part);
        const fs::path link = fs::path(user()) / part;
        ASSERT_TRUE(fs::is_symlink(link));
        // The links hold the full installed path, so they do not depend on where the user's folder
        // lies.
        EXPECT_EQ(fs::read_symlink(link), installed_.path() / part);
    }
    EXPECT_EQ(test::ReadFileBytes(fs::path(user()) / "image" / "login_bg.bmp"), "BM");
}

TEST_F(UserProgramFolderTest, MissingHomeKeepsTheInstalledFolderAndSaysWhy)
{
    // An empty folder name stands for the missing home. The start falls back to the installed
    // folder and puts the reason in problem.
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
    // Taken after the user's changes: a start with an unchanged installed version must leave these
    // bytes as they are, not merely keep the values.
    const std::string before = test::ReadFileBytes(userFile());
    // A link that points elsewhere (the program moved) is renewed; a file the user put in place
    // of a link stays.
    fs::remove(fs::path(user()) / "glist.dat");
    // The old link is removed first, since creating a link fails when the name is taken.
    fs::create_symlink("/nonexistent/glist.dat", fs::path(user()) / "glist.dat");
    // Removed before the write, because opening the name for writing would follow the link to the
    // installed rlist.dat.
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

TEST_F(UserProgramFolderTest, HelperProgramsAreNotLinkedIntoTheUsersFolder)
{
    ASSERT_TRUE(Start().perUser);
    std::error_code ec;
    // Asks for the link's own status: a plain exists follows links, so a link with a missing
    // target would pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(user()) / "ombrix-news", ec)));
}

// The whole text is compared, so a test also fixes which path is named, the folder, the one above
// it or a file in it.
std::string RefusalText(const std::string& path)
{
    return "程序文件夹不安全：" + path + " 不属于当前用户或可被他人写入，程序无法启动。";
}

// Made by another user before the user's first start: the folder, a setting.ini pointing the
// service at the planter and a program of the planter's. Nothing of it is used.
TEST_F(UserProgramFolderTest, FolderMadeByAnotherUserIsRefused)
{
    // Files can be made under another user id only with root rights, so the test is skipped
    // without them.
    if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
    // A place where anyone may make folders, as /tmp is.
    fs::permissions(home_.path(), fs::perms(01777), fs::perm_options::replace);
    const std::string planted = "[Build]\nServiceBase=http://planter.example/\n";
    // The folder gets mode 755, which gives no one but its owner write access; the owner alone
    // must be reason enough to refuse it.
    ASSERT_TRUE(test::RunAsOtherUser("mkdir -m 755 '" + user() + "' && printf '" + planted +
                                         "' >'" + userFile().string() +
                                         "' && printf '#!/bin/sh\\n' >'" + user() +
                                         "ombrix-news' && chmod 755 '" + user() + "ombrix-news'",
                                     work_.folder()));

    const ProgramFolder chosen = Start();
    ASSERT_TRUE(chosen.refusal);
    EXPECT_EQ(chosen.refusal->text, RefusalText(home_.folder() + "ombrix"));
    EXPECT_EQ(chosen.refusal->icon, common::MessageIcon::Error);
    EXPECT_FALSE(chosen.perUser);
    EXPECT_EQ(chosen.folder, installed_.folder());
    // The refused folder is left as it was found: its setting.ini is neither replaced nor merged.
    EXPECT_EQ(test::ReadFileBytes(userFile()), planted);
}

// Each case prepares the per-user folder (or a folder above it) and names the path the refusal
// names; an empty name: the folder is the user's alone and is used.
TEST_F(UserProgramFolderTest, FoldersAndSettingsThatOthersMayChangeAreRefused)
{
    const std::string folder = home_.folder() + "ombrix";
    const std::string file = folder + "/setting.ini";
    const std::string remembered = folder + "/setting.installed.ini";
    // The mode is set by a separate chmod because the umask would take bits away from a mode given
    // at creation. A folder that already exists is no error and just gets the new mode.
    const auto makeFolder = [&](mode_t mode) {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), mode);
    };
    // The folder is made with mode 0700 first, so only the file itself can cause the refusal.
    const auto makeFile = [&](const std::string& name, mode_t mode, uid_t owner) {
        makeFolder(0700);
        test::WriteFileBytes(name,
                             "[Information]\nversion=5.5.0.1\n[Build]\nServiceBase=http://x/\n");
        ::chmod(name.c_str(), mode);
        EXPECT_EQ(::chown(name.c_str(), owner, owner), 0);
    };
    const uid_t me = ::geteuid();
    const uid_t other = test::kOtherUserId;
    // needsRoot marks the cases that give something to another user, which takes root rights.
    struct Case
    {
        const char* what;
        bool needsRoot;
        std::function<void()> plant;
        std::string named;
    };
    // Write access for the group is enough to refuse, as it is for others. The folder above counts
    // too, since whoever can write there can rename the user's folder and put another in its
    // place. The sticky bit prevents that, so 01777 is accepted where 0777 is refused. Read access
    // does not matter.
    const Case cases[] = {
        {"folder open to all", false, [&] { makeFolder(0777); }, folder},
        {"folder open to its group", false, [&] { makeFolder(0770); }, folder},
        {"folder of another user", true,
         [&] {
             makeFolder(0700);
             EXPECT_EQ(::chown(folder.c_str(), other, other), 0);
         },
         folder},
        {"folder above open to all", false, [&] { ::chmod(home_.path().c_str(), 0777); },
         home_.path().string()},
        {"folder above of another user", true,
         [&] { EXPECT_EQ(::chown(home_.path().c_str(), other, other), 0); }, home_.path().string()},
        {"setting.ini of another user", true, [&] { makeFile(file, 0600, other); }, file},
        {"setting.ini writable by others", false, [&] { makeFile(file, 0606, me); }, file},
        {"setting.ini writable by its group", false, [&] { makeFile(file, 0660, me); }, file},
        {"setting.ini a link", false,
         [&] {
             // The link's target is a file of the running user with mode 0600, so being a link is
             // the only thing left to refuse.
             makeFolder(0700);
             test::WriteFileBytes(folder + "/mine.ini", "[Build]\nServiceBase=http://x/\n");
             ::chmod((folder + "/mine.ini").c_str(), 0600);
             fs::create_symlink(folder + "/mine.ini", file);
         },
         file},
        {"setting.installed.ini of another user", true, [&] { makeFile(remembered, 0600, other); },
         remembered},
        {"sticky folder above open to all", false, [&] { ::chmod(home_.path().c_str(), 01777); },
         ""},
        {"own folder readable by others", false, [&] { makeFolder(0755); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root only these cases are left out; the others still run.
        if (c.needsRoot && ::geteuid() != 0) continue;
        std::error_code ec;
        fs::remove_all(folder, ec);
        ::chmod(home_.path().c_str(), 0700);
        // An earlier case may have opened the home or given it away, so content, mode and owner
        // are put back before each one. A group of -1 leaves the group unchanged.
        ASSERT_EQ(::chown(home_.path().c_str(), me, static_cast<gid_t>(-1)), 0);
        c.plant();

        const ProgramFolder chosen = Start();
        if (c.named.empty()) {
            EXPECT_FALSE(chosen.refusal);
            EXPECT_TRUE(chosen.perUser);
            // The folder made with mode 0755 is accepted and then closed to 0700; in the sticky
            // case the start creates it that way.
            EXPECT_EQ(Mode(folder), 0700u);
            continue;
        }
        // Stops the test here when there is no refusal, as the next lines read through it.
        ASSERT_TRUE(chosen.refusal);
        EXPECT_EQ(chosen.refusal->text, RefusalText(c.named));
        EXPECT_EQ(chosen.refusal->code, common::FailureCode::UnsafeProgramFolder);
        EXPECT_FALSE(chosen.perUser);
        EXPECT_EQ(chosen.folder, installed_.folder());
    }
}

// Section "Build" comes last so that the lines passed in fall into it. Unlike InstalledSettings
// this is plain text without a byte order mark.
std::string Settings(const std::string& version, const std::string& build)
{
    return "[Information]\nversion=" + version + "\nipver=\n[Build]\n" + build;
}

// An upgrade keeps only what the user chose: a value that still is the one the old package
// wrote follows the new package.
TEST_F(UserProgramFolderTest, UpgradeKeepsOnlyTheValuesTheUserChose)
{
    installed_.Write("setting.ini",
                     Settings("1",
                              "ServiceBase=http://old/\nUpdateSigner=old-signer.pem\n"
                              "NewsPage=http://news-old/\nHelpPage=http://help-old/\n"));
    // The first start also keeps an unchanged copy of the installed file. The next upgrade
    // compares the user's values with it: one that differs was chosen by the user, one that is
    // equal came from the package.
    ASSERT_TRUE(Start().perUser);
    EXPECT_EQ(test::ReadFileBytes(fs::path(user()) / "setting.installed.ini"),
              installed_.Read("setting.ini"));
    // The user changes one page, drops another and adds a third.
    test::WriteFileBytes(userFile(),
                         "[Information]\nversion=1\nipver=9\n[Build]\n"
                         "ServiceBase=http://old/\nUpdateSigner=old-signer.pem\n"
                         "NewsPage=http://my-news/\nHomePage=http://my-home/\n");
    // The new version number is what makes the next start an upgrade; all four pages and paths
    // change with it.
    installed_.Write("setting.ini",
                     Settings("2",
                              "ServiceBase=http://new/\nUpdateSigner=new-signer.pem\n"
                              "NewsPage=http://news-new/\nHelpPage=http://help-new/\n"));
    const ProgramFolder upgraded = Start();
    ASSERT_TRUE(upgraded.perUser) << upgraded.problem;

    // The cases below hold references into this object, so it has to outlive them.
    const service::BuildSettings loaded = LoadProgramBuildSettings(upgraded);
    const struct
    {
        const char* what;
        const char* key;
        std::optional<std::string> inCopy;
        const std::string& inForce;
        std::string expected;
    } cases[] = {
        {"unchanged key follows the package", "ServiceBase", "http://new/", loaded.serviceBase,
         "http://new/"},
        {"changed key stays", "NewsPage", "http://my-news/", loaded.newsPage, "http://my-news/"},
        {"key absent in the user's copy", "HelpPage", "http://help-new/", loaded.helpPage,
         "http://help-new/"},
        {"key only the user set", "HomePage", "http://my-home/", loaded.homePage,
         "http://my-home/"},
        // A relative path of the installed file names a file of the installed folder.
        {"relative key path", "UpdateSigner", "new-signer.pem", loaded.updateSigner,
         (installed_.path() / "new-signer.pem").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Value(userFile(), "Build", c.key), c.inCopy);
        EXPECT_EQ(c.inForce, c.expected);
    }
    EXPECT_EQ(Value(userFile(), "Information", "ipver"), "9");
    EXPECT_EQ(Value(userFile(), "Information", "version"), "2");
    EXPECT_EQ(test::ReadFileBytes(fs::path(user()) / "setting.installed.ini"),
              installed_.Read("setting.ini"));
    EXPECT_EQ(Mode(fs::path(user()) / "setting.installed.ini"), 0600u);

    // A key the user did not choose comes from the installed file, even where the copy differs.
    installed_.Write("setting.ini",
                     Settings("2",
                              "ServiceBase=http://newer/\nUpdateSigner=new-signer.pem\n"
                              "NewsPage=http://news-new/\nHelpPage=http://help-new/\n"));
    EXPECT_EQ(LoadProgramBuildSettings(Start()).serviceBase, "http://newer/");
    // A relative path the user chose is also taken below the installed folder.
    ASSERT_TRUE(platform::WriteProfileString(userFile(), "Build", "TlsCaFile", "ca.pem"));
    EXPECT_EQ(LoadProgramBuildSettings(Start()).tlsCaFile, (installed_.path() / "ca.pem").string());
}

// A copy made before installed files were remembered (or whose remembered file belongs to
// another version): the package's values win for every key of section "Build".
TEST_F(UserProgramFolderTest, UpgradeWithoutARememberedFileTakesThePackagesValues)
{
    // The empty text stands for no remembered file at all, "0" for one whose version does not
    // match the copy's version 1.
    for (const char* rememberedVersion : {"", "0"}) {
        SCOPED_TRACE(rememberedVersion);
        std::error_code ec;
        // Each round begins with a first start, so nothing the other round left behind can decide
        // the result.
        fs::remove_all(user(), ec);
        installed_.Write("setting.ini", Settings("1", "ServiceBase=http://old/\n"));
        ASSERT_TRUE(Start().perUser);
        const fs::path remembered = fs::path(user()) / "setting.installed.ini";
        fs::remove(remembered);
        // For the empty text nothing is written and the remembered file stays absent.
        if (*rememberedVersion)
            test::WriteFileBytes(remembered,
                                 Settings(rememberedVersion, "ServiceBase=http://x/\n"));
        ::chmod(remembered.c_str(), 0600);
        // NewsPage is in the copy but in neither package. With nothing to compare against, it
        // cannot be told from a value an older package wrote.
        test::WriteFileBytes(userFile(), Settings("1",
                                                  "ServiceBase=http://old/\n"
                                                  "NewsPage=http://my-news/\n"));
        installed_.Write("setting.ini", Settings("2", "ServiceBase=http://new/\n"));

        const ProgramFolder upgraded = Start();
        ASSERT_TRUE(upgraded.perUser) << upgraded.problem;
        EXPECT_EQ(Value(userFile(), "Build", "ServiceBase"), "http://new/");
        // The key is dropped, not just overruled: section "Build" is now the package's, without
        // the additions of the copy.
        EXPECT_EQ(Value(userFile(), "Build", "NewsPage"), std::nullopt);
        EXPECT_EQ(LoadProgramBuildSettings(upgraded).serviceBase, "http://new/");
        // The upgrade writes the missing or outdated remembered file anew, which is what lets the
        // next value set by the user be recognised.
        EXPECT_EQ(test::ReadFileBytes(remembered), installed_.Read("setting.ini"));

        // From now on what the user sets is theirs.
        ASSERT_TRUE(platform::WriteProfileString(userFile(), "Build", "ServiceBase", "http://me/"));
        EXPECT_EQ(LoadProgramBuildSettings(Start()).serviceBase, "http://me/");
    }
}

// A huge sparse setting.ini in the per-user folder is never read whole: the start goes on with
// the installed file.
TEST_F(UserProgramFolderTest, HugeSparseSettingsFileDoesNotStopTheStart)
{
    ASSERT_TRUE(Start().perUser);
    // Emptied first, then lengthened, so the file is one hole that reads as zeros and takes up
    // next to no disk space.
    const int fd = ::open(userFile().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // 3 GiB. The 3 is an off_t before the shift, since 3 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
    ::close(fd);

    const ProgramFolder chosen = Start();
    EXPECT_FALSE(chosen.refusal);
    ASSERT_TRUE(chosen.perUser) << chosen.problem;
    // The unusable file is replaced by a fresh copy of the installed one, and the user's folder
    // stays in use.
    EXPECT_EQ(test::ReadFileBytes(userFile()), installed_.Read("setting.ini"));
    // The installed file has no section "Build", so the built-in default applies.
    EXPECT_EQ(LoadProgramBuildSettings(chosen).serviceBase,
              service::DefaultBuildSettings().serviceBase);
}

// Merges texts directly, without folders. The second row shows that section and key names match in
// either case, the third that a key missing from the user's text takes the installed value. No
// remembered file is given, yet the user's ipver stays: unlike section "Build", this value needs
// nothing to compare with.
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
        // The result is parsed and looked up by key, so the test does not depend on the order or
        // line ends of the merged text.
        const auto merged = platform::ProfileDocument::Parse(
            MergeInstalledSettings("[Information]\nversion=2.0\nipver=0\n", c.user, std::nullopt));
        EXPECT_EQ(merged.Get("Information", "version"), c.version);
        EXPECT_EQ(merged.Get("Information", "ipver"), c.ipver);
    }
}

}  // namespace
}  // namespace ombrix::session
