// Writers of setting.ini that run at once or die halfway: every key written survives, and no
// temporary file stays behind.

#include "core/platform/atomic_file.h"
#include "core/platform/profile.h"

#include "support/forked_children.h"
#include "support/temp_dir.h"

#include <set>

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

// A set makes the comparison independent of the order in which the folder is listed. Subfolders
// are included.
std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Replacing one value means reading the file and storing it changed. If two writers started from
// the same old content, the later one would drop the earlier one's key, so the count of kept keys
// would fall below 40.
TEST(ProfileWriters, ConcurrentWritersOfDifferentKeysAllSurvive)
{
    test::TempDir dir;
    const auto file = dir.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n");
    constexpr int kWriters = 40;
    // The result is the number of writers that returned true. It is checked apart from the file's
    // content, because a writer could report success and still lose its key.
    const int succeeded = test::RunTogether(kWriters, [&](int i) {
        return WriteProfileString(file, "Information", "key" + std::to_string(i),
                                  "value" + std::to_string(i));
    });
    EXPECT_EQ(succeeded, kWriters);
    int kept = 0;
    for (int i = 0; i < kWriters; ++i)
        if (ReadProfileString(file, "Information", "key" + std::to_string(i)) ==
            "value" + std::to_string(i))
            ++kept;
    EXPECT_EQ(kept, kWriters);
    EXPECT_EQ(ReadProfileString(file, "Information", "version"), "5.5.0.1");
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"setting.ini", "setting.ini.lock"}));
}

// Writers are killed at varying moments, and after each kill the file must still hold a value for
// ipver and the whole padding.
TEST(ProfileWriters, KilledWritersLeaveNoTemporaries)
{
    test::TempDir dir;
    // Large enough that the write and its flush take a while.
    const std::string padding(64 * 1024, 'x');
    const auto file = dir.Write(
        "setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Pad]\r\np=" + padding + "\r\n");
    constexpr int kRounds = 100;
    constexpr int kStepsPerRound = 1000;
    for (int round = 0; round < kRounds; ++round) {
        // The arguments change from round to round: the third alternates between 1 and 2, and the
        // fourth runs 0, 53, 106 and so on, 318 wrapping to 18. As 53 and 300 share no factor, the
        // 100 rounds give 100 different values.
        const int reported = test::KillWhileLooping(
            [&](int n) { WriteProfileString(file, "Information", "ipver", std::to_string(n)); },
            round * kStepsPerRound, kStepsPerRound, 1 + round % 2, (round * 53) % 300);
        // Without a report from the child, the checks below would say nothing about interrupted
        // writes.
        ASSERT_GE(reported, 1) << "the writing child was not heard from";
        // Whatever the moment of the kill, the file is whole.
        const auto ipver = ReadProfileString(file, "Information", "ipver");
        // The file starts without ipver, so in the first round its presence shows that a child's
        // write arrived.
        ASSERT_TRUE(ipver.has_value());
        EXPECT_EQ(ReadProfileString(file, "Pad", "p"), padding);
    }
    // The next writer removes what a writer killed between naming and renaming left.
    ASSERT_TRUE(WriteProfileString(file, "Information", "ipver", "last"));
    // Leftovers are looked for only after an undisturbed write, since a killed writer cannot clean
    // up after itself.
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"setting.ini", "setting.ini.lock"}));
}

TEST(ProfileWriters, StaleTemporariesOfTheFileAloneAreRemoved)
{
    test::TempDir dir;
    const auto file = dir.Write("setting.ini", "[a]\r\nk=1\r\n");
    // A temporary is the file's name, a dot and exactly six letters or digits.
    const char* stale[] = {"setting.ini.AbC123", "setting.ini.000000"};
    // These miss the pattern narrowly: three, five or seven characters, a dash among the six, or
    // the name of another file.
    const char* kept[] = {"setting.ini.bak",    "setting.ini.AbC12", "setting.ini.AbC1234",
                          "setting.ini.Ab-123", "seti.dat.AbC123",   "other.ini.AbC123"};
    for (const char* name : stale) dir.Write(name, "half");
    for (const char* name : kept) dir.Write(name, "mine");
    // Folder has six letters and so fits the pattern; only its being a directory saves it.
    std::filesystem::create_directory(dir.path() / "setting.ini.Folder");  // not a file

    ASSERT_TRUE(WriteProfileString(file, "a", "k", "2"));
    std::set<std::string> expected{"setting.ini", "setting.ini.lock", "setting.ini.Folder"};
    for (const char* name : kept) expected.insert(name);
    EXPECT_EQ(FilesIn(dir.path()), expected);

    // The first name does not exist in the folder, so IsTemporaryOf judges by the name alone.
    const std::pair<const char*, bool> names[] = {{"setting.ini.xY9z0Q", true},
                                                  {"setting.ini.lock", false},
                                                  {"setting.ini", false},
                                                  {"xsetting.ini.AbC123", false},
                                                  {"setting.ini.AbC12!", false}};
    for (const auto& [name, temporary] : names)
        EXPECT_EQ(IsTemporaryOf(file, name), temporary) << name;
}

}  // namespace
}  // namespace ombrix::platform
