/*
 * Follows a desktop shortcut from its text to the started program, along with the lookup of the
 * desktop folder and the helper that runs outside programs. Tests that write files do so in a
 * temporary home, with HOME and XDG_CONFIG_HOME pointing into it. Creating a shortcut needs the
 * desktop folder to be there already, so tests that expect success make it first. Checks that go
 * through desktop-file-validate, gio or xdg-user-dir count only where the tool could be run.
 */
#include "core/platform/desktop_folder.h"
#include "core/platform/desktop_shortcut.h"
#include "core/platform/program_output.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace ombrix::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A home folder of its own with a configuration folder that names the desktop "Schreibtisch".
class DesktopHome
{
public:
    DesktopHome()
        : homeEnv_("HOME", dir_.path().string()),
          configEnv_("XDG_CONFIG_HOME", (dir_.path() / "config").string())
    {
        // Only the configuration folder is made. The desktop folder is left to the test, because
        // its absence is a case of its own.
        fs::create_directories(dir_.path() / "config");
        WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    const fs::path& home() const { return dir_.path(); }
    fs::path desktop() const { return home() / "Schreibtisch"; }
    void WriteUserDirs(const std::string& text) const
    {
        test::WriteFileBytes(home() / "config" / "user-dirs.dirs", text);
    }

private:
    // Must stay declared before the two variables: their initialisers use its path, and
    // destruction in reverse order ends them while the folder is still there.
    test::TempDir dir_;
    test::ScopedEnv homeEnv_;
    test::ScopedEnv configEnv_;
};

// A program at `folder`/prog that writes its own name and working folder to `marker`.
fs::path WriteMarkerProgram(const fs::path& folder, const fs::path& marker)
{
    fs::create_directories(folder);
    const fs::path program = folder / "prog";
    // The script writes to a .tmp file and then renames it, so whoever polls for the marker never
    // sees it half written. `$0` and `pwd` are expanded when the program runs. The marker's path
    // stands in single quotes and so must not contain one.
    test::WriteFileBytes(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$(pwd)\" >'" +
                                      marker.string() + ".tmp' && mv '" + marker.string() +
                                      ".tmp' '" + marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Waits (at most 10 s) until the file exists.
bool AppearsWithin10s(const fs::path& file)
{
    // 1000 rounds of 10 ms make the 10 s. The check after the loop catches a file that appears
    // during the last sleep.
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return fs::exists(file);
}

TEST(DesktopEntry, QuotesAndEscapesEveryCharacterOfThePaths)
{
    // Exec is escaped twice, once as a quoted argument and once as a string value: a quote becomes
    // \" and then \\", a backslash becomes two and then four. Path has only the second step, so a
    // backslash there becomes two and a quote stays as it is. A percent sign is doubled in Exec
    // alone, where it would otherwise begin a field code, and that row also expects env in front.
    // The tab is a real one in the folder name and \t in the file.
    const struct
    {
        const char* folder;
        const char* exec;  // as it stands in the file
        const char* path;
    } cases[] = {
        {"/opt/ombrix", R"(Exec="/opt/ombrix/ombrix")", "Path=/opt/ombrix"},
        {"/opt/my games/珀汐", R"(Exec="/opt/my games/珀汐/ombrix")", "Path=/opt/my games/珀汐"},
        {R"(/opt/say "hi")", R"(Exec="/opt/say \\"hi\\"/ombrix")", R"(Path=/opt/say "hi")"},
        {"/opt/it's", R"(Exec="/opt/it's/ombrix")", "Path=/opt/it's"},
        {"/opt/$HOME", R"(Exec="/opt/\\$HOME/ombrix")", "Path=/opt/$HOME"},
        {"/opt/back`tick`", R"(Exec="/opt/back\\`tick\\`/ombrix")", "Path=/opt/back`tick`"},
        {R"(/opt/back\slash)", R"(Exec="/opt/back\\\\slash/ombrix")", R"(Path=/opt/back\\slash)"},
        {"/opt/100%", R"(Exec=env "/opt/100%%/ombrix")", "Path=/opt/100%"},
        {"/opt/a;b|c&d", R"(Exec="/opt/a;b|c&d/ombrix")", "Path=/opt/a;b|c&d"},
        {"/opt/tab\there", R"(Exec="/opt/tab\there/ombrix")", R"(Path=/opt/tab\there)"},
    };
    for (const auto& c : cases) {
        const fs::path folder = c.folder;
        const std::string text =
            DesktopEntryText("珀汐", folder / "ombrix", folder, folder / "ombrix.png");
        // c.path + 5 skips "Path=", so the Icon line is expected to carry the same escaping as the
        // Path line.
        EXPECT_EQ(text, std::string("[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=珀汐\n") +
                            c.exec + "\n" + c.path + "\nIcon=" + std::string(c.path + 5) +
                            "/ombrix.png\n"
                            "Terminal=false\n")
            << c.folder;
    }
}

// The entry lands on the desktop, executable, accepted by desktop-file-validate, and starts the
// program in its working folder through GLib's launcher, whatever the folder is called.
TEST(DesktopShortcut, StartsTheProgramFromTheDesktop)
{
    const char* const folders[] = {"plain",       "with space", "say \"hi\"", "it's",   "$HOME",
                                   "back\\slash", "100%",       "back`tick`", "a;b|c&d"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        DesktopHome home;
        fs::create_directories(home.desktop());
        const fs::path folder = home.home() / "apps" / name;
        const fs::path marker = home.home() / "started";
        const fs::path program = WriteMarkerProgram(folder, marker);
        const fs::path icon = folder / "ombrix.png";

        ASSERT_TRUE(CreateDesktopShortcut("珀汐", program, folder, icon));
        const fs::path entry = home.desktop() / "珀汐.desktop";
        EXPECT_EQ(test::ReadFileBytes(entry), DesktopEntryText("珀汐", program, folder, icon));
        // A zero-initialised variable; the word struct is needed because stat is also the name of
        // the function called below.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(entry.c_str(), &info), 0);
        // The mask drops the file type bits, leaving the permissions: all may read and execute,
        // only the owner may write.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        EXPECT_EQ(fs::directory_iterator(home.desktop())->path(), entry) << "no stray file";

        const ProgramOutput validate = RunProgram({"desktop-file-validate", entry.string()}, 30s);
        if (validate.ran) {
            EXPECT_EQ(validate.exitCode, 0) << validate.output;
            EXPECT_EQ(validate.output, "");
        }
        const ProgramOutput launch = RunProgram({"gio", "launch", entry.string()}, 30s);
        if (launch.ran) {
            ASSERT_EQ(launch.exitCode, 0);
            // The launcher can return before the program has written its marker, hence the
            // polling.
            ASSERT_TRUE(AppearsWithin10s(marker));
            // The part before the bar is the path the program was started by, the part after it
            // its working folder. Together they show that the quoting in Exec survived the
            // launcher and that Path was obeyed.
            EXPECT_EQ(test::ReadFileBytes(marker), program.string() + "|" + folder.string());
        }
    }
}

TEST(DesktopShortcut, ReplacesAnOldEntryAndRefusesWhatItCannotWrite)
{
    DesktopHome home;
    const fs::path program = "/opt/ombrix/ombrix";
    // No desktop folder: nothing is made, not even the folder.
    EXPECT_FALSE(CreateDesktopShortcut("珀汐", program, "/opt/ombrix", "/opt/ombrix/i.png"));
    EXPECT_FALSE(fs::exists(home.desktop()));

    fs::create_directories(home.desktop());
    const fs::path entry = home.desktop() / "珀汐.desktop";
    test::WriteFileBytes(entry, "old");
    // Without the execute bit, so that finding it below proves the new entry set it and did not
    // take over the old file's permissions.
    fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(CreateDesktopShortcut("珀汐", program, "/opt/ombrix", "/opt/ombrix/i.png"));
    EXPECT_EQ(test::ReadFileBytes(entry),
              DesktopEntryText("珀汐", program, "/opt/ombrix", "/opt/ombrix/i.png"));
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    // The desktop folder exists by now and the same call has just succeeded with another name, so
    // these refusals come from the name alone.
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_FALSE(CreateDesktopShortcut(name, program, "/opt/ombrix", "/opt/ombrix/i.png"))
            << name;
    }
}

TEST(DesktopFolder, ReadsTheUserDirsFile)
{
    // A usable value is in closed quotes and is either absolute or begins with $HOME. Blanks
    // before the key and a carriage return at the line's end are tolerated, backslash escapes are
    // undone, and of two desktop lines the last one counts.
    const struct
    {
        const char* text;
        std::optional<fs::path> desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", fs::path("/home/u/Desktop")},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"$HOME/桌面\"\r\n",
         fs::path("/home/u/桌面")},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"\n", fs::path("/srv/desk top")},
        {"XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", fs::path("/home/u/a \"b\" $c")},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", fs::path("/home/u")},
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", fs::path("/home/u/two")},
        {"XDG_DESKTOP_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", std::nullopt},
        {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"", std::nullopt},
    };
    // The home folder is passed in as an argument, so $HOME in the text becomes /home/u whatever
    // the test's environment holds.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopFolderFromUserDirs(c.text, "/home/u"), c.desktop) << c.text;
}

// With xdg-user-dir and without it (a PATH that lacks it), the same folder is found.
TEST(DesktopFolder, FollowsTheUserDirsWithAndWithoutTheTool)
{
    // The null entry leaves PATH as it is, for the round with the tool. The other one names a
    // folder in which no tool can be found.
    const char* const paths[] = {nullptr, "/nonexistent"};
    for (const char* path : paths) {
        // Lives for one round of the loop, so a changed PATH does not reach the next one.
        std::optional<test::ScopedEnv> pathEnv;
        if (path) pathEnv.emplace("PATH", path);
        if (!path && !RunProgram({"xdg-user-dir", "DESKTOP"}, 30s).ran) continue;
        SCOPED_TRACE(path ? path : "with xdg-user-dir");
        DesktopHome home;
        EXPECT_EQ(DesktopFolder(), home.desktop());
        home.WriteUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        // With no desktop line, and below with no file at all, the answer is Desktop under the
        // home folder. That folder is never created here, so the answer does not rest on its
        // existence.
        EXPECT_EQ(DesktopFolder(), home.home() / "Desktop");
        fs::remove(home.home() / "config" / "user-dirs.dirs");
        EXPECT_EQ(DesktopFolder(), home.home() / "Desktop");
    }
}

TEST(ProgramOutput, CollectsOutputAndExitCodeWithinItsTime)
{
    const ProgramOutput echo = RunProgram({"sh", "-c", "printf 'a b\\n'; exit 3"}, 30s);
    EXPECT_TRUE(echo.ran);
    EXPECT_EQ(echo.exitCode, 3);
    EXPECT_EQ(echo.output, "a b\n");

    // The last argument limits what is collected: of ten characters four are kept, and the program
    // still ends normally with code 0.
    const ProgramOutput limited = RunProgram({"sh", "-c", "printf 0123456789"}, 30s, 4);
    EXPECT_EQ(limited.output, "0123");
    EXPECT_EQ(limited.exitCode, 0);

    EXPECT_FALSE(RunProgram({"ombrix-no-such-program"}, 30s).ran);
    EXPECT_FALSE(RunProgram({}, 30s).ran);
    // A program that outlives its time is ended, whether it keeps its output open or not.
    EXPECT_FALSE(RunProgram({"sleep", "30"}, 100ms).ran);
    // Here the output closes at once while the program sleeps on, so the end of the output must
    // not be taken for the end of the program: the time limit has to cover the wait for its exit
    // too.
    EXPECT_FALSE(RunProgram({"sh", "-c", "exec >/dev/null; sleep 30"}, 100ms).ran);
}

}  // namespace
}  // namespace ombrix::platform
