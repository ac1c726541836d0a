// ombrix-cli started by the user nobody from a read-only installed folder: the per-user program
// folder must be nobody's alone, or the program names it and ends with exit code 1; an upgrade
// of the installed setting.ini keeps only the values the user chose.

#include "support/child_process.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// Copies ombrix-cli and a setting.ini into a folder of root's and runs the copy through setpriv as
// user 65534. The program keeps that user's settings in ombrix/setting.ini under XDG_DATA_HOME and
// creates them on a first run, so a test that needs them there calls ServiceBase() first. The
// tests then spoil the user's folder or file, or replace the installed file, and look at what a
// later settings get answers. Changing users and owners takes root rights; without them the tests
// are skipped.
const std::string kCli = OMBRIX_CLI_EXE;

std::string Settings(const std::string& version, const std::string& serviceBase)
{
    return "[Information]\nversion=" + version + "\n[Build]\nServiceBase=" + serviceBase + "\n";
}

// The value line of `settings get`, without its line end.
std::string ValueOf(const std::string& out)
{
    const std::size_t at = out.find("value: ");
    if (at == std::string::npos) return {};
    const std::size_t end = out.find('\n', at);
    // 7 is the length of "value: ". When the text is "value: 1" and a line end, at is 0 and end is
    // 8, so 8 - 0 - 7 = 1 character is taken. Without a line end the rest of the text is taken.
    return out.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

class CliProgramFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
        // The installed folder: root's, read-only for nobody, as the package leaves it.
        for (const test::TempDir* dir : {&installed_, &data_, &work_})
            ::chmod(dir->path().c_str(), 0755);
        // RunAsNobody passes no --app-folder, so the program has to lie beside the setting.ini
        // that Install writes.
        fs::copy_file(kCli, installed_.path() / "ombrix-cli");
        ::chmod((installed_.path() / "ombrix-cli").c_str(), 0755);
        Install("1", "http://old.example/");
        fs::create_directory(share());
        // share() must belong to the user the program runs as, or the program could not create
        // ombrix inside it.
        ASSERT_EQ(::chown(share().c_str(), test::kOtherUserId, test::kOtherUserId), 0);
        ::chmod(share().c_str(), 0700);
    }

    void Install(const std::string& version, const std::string& serviceBase)
    {
        // A second call stands for an upgrade: it overwrites the installed file and leaves the
        // user's copy alone.
        installed_.Write("setting.ini", Settings(version, serviceBase));
        ::chmod(installed_.File("setting.ini").c_str(), 0644);
    }

    fs::path share() const { return data_.path() / "share"; }
    fs::path folder() const { return share() / "ombrix"; }
    fs::path userFile() const { return folder() / "setting.ini"; }

    test::ProgramResult RunAsNobody(const std::vector<std::string>& args)
    {
        // setpriv leaves HOME and XDG_DATA_HOME as they are, so env sets them for the new user.
        // --clear-groups drops root's extra groups, which could otherwise still grant access. The
        // two numbers must match kOtherUserId, the owner given to share().
        std::vector<std::string> line = {"--reuid=65534",
                                         "--regid=65534",
                                         "--clear-groups",
                                         "/usr/bin/env",
                                         "HOME=" + share().string(),
                                         "XDG_DATA_HOME=" + share().string(),
                                         installed_.File("ombrix-cli")};
        line.insert(line.end(), args.begin(), args.end());
        return test::RunProgram("/usr/bin/setpriv", line, "", work_.path().string());
    }

    std::string ServiceBase()
    {
        const test::ProgramResult got = RunAsNobody({"settings", "get", "Build", "ServiceBase"});
        EXPECT_EQ(got.exit_code, 0) << got.err;
        return ValueOf(got.out);
    }

    test::TempDir installed_;
    test::TempDir data_;
    test::TempDir work_;
};

TEST_F(CliProgramFolder, FolderOrSettingsOthersMayChangeEndTheProgramNamingThem)
{
    const std::string planted = Settings("1", "http://planter.example/");
    const fs::path other = share() / "elsewhere.ini";
    struct Case
    {
        const char* what;
        std::function<void()> plant;
        fs::path named;
    };
    // Each plant prepares one state, and named is the path the message must give. The test itself
    // runs as root, so what it creates here is root's unless its owner is changed.
    const Case cases[] = {
        {"a folder of root's that anyone may write",
         [&] {
             fs::create_directory(folder());
             ::chmod(folder().c_str(), 0777);
             test::WriteFileBytes(userFile(), planted);
         },
         folder()},
        {"setting.ini of another user",
         [&] {
             ASSERT_EQ(ServiceBase(), "http://old.example/");
             // Removed first, since writing over the existing file would keep nobody as its owner.
             fs::remove(userFile());
             test::WriteFileBytes(userFile(), planted);
             ::chmod(userFile().c_str(), 0644);
         },
         userFile()},
        {"setting.ini a link",
         [&] {
             ASSERT_EQ(ServiceBase(), "http://old.example/");
             test::WriteFileBytes(other, planted);
             // Target and link are both given to nobody, so the owners are right and being a link
             // is the only ground left for refusal.
             ASSERT_EQ(::chown(other.c_str(), test::kOtherUserId, test::kOtherUserId), 0);
             fs::remove(userFile());
             fs::create_symlink(other, userFile());
             ::lchown(userFile().c_str(), test::kOtherUserId, test::kOtherUserId);
         },
         userFile()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Each round starts without a user folder or a link target; the forms with an error_code
        // do not throw.
        fs::remove_all(folder(), ec);
        fs::remove(other, ec);
        c.plant();
        const test::ProgramResult got = RunAsNobody({"settings", "get", "Build", "ServiceBase"});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.out, "");
        // The space after the path ends the match: where the folder is expected, a message that
        // names ombrix/setting.ini does not pass.
        EXPECT_NE(got.err.find("程序文件夹不安全：" + c.named.string() + " "), std::string::npos)
            << got.err;
    }
}

TEST_F(CliProgramFolder, UpgradeKeepsOnlyWhatTheUserChose)
{
    ASSERT_EQ(ServiceBase(), "http://old.example/");
    const test::ProgramResult set =
        RunAsNobody({"settings", "set", "Build", "NewsPage", "http://my-news.example/"});
    ASSERT_EQ(set.exit_code, 0) << set.err;

    Install("2", "http://new.example/");
    // The user's copy dates from version 1, but the user never set ServiceBase, so the newly
    // installed value wins. NewsPage was set by the user and stays.
    EXPECT_EQ(ServiceBase(), "http://new.example/");
    const test::ProgramResult news = RunAsNobody({"settings", "get", "Build", "NewsPage"});
    EXPECT_EQ(ValueOf(news.out), "http://my-news.example/");
}

TEST_F(CliProgramFolder, HugeSparseSettingsFileDoesNotStopTheProgram)
{
    ASSERT_EQ(ServiceBase(), "http://old.example/");
    // 3 << 30 is 3,221,225,472 bytes, past the range of a signed 32-bit number. All that lies
    // beyond the old text is a hole that reads as zero bytes.
    ASSERT_EQ(::truncate(userFile().c_str(), off_t{3} << 30), 0);
    const test::ProgramResult got = RunAsNobody({"settings", "get", "Information", "version"});
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(ValueOf(got.out), "1");
}

}  // namespace
}  // namespace ombrix
