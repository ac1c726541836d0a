// A folder only its user can change: made where missing, refused where another user or anyone
// else could change it or a folder above it.

#include "core/platform/private_folder.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps the
// sticky and set-id bits beside the permission bits. A path that cannot be examined gives 0, which
// fails a comparison with 0700.
mode_t Mode(const fs::path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// None of the three levels exists beforehand, so the loop over them shows that the folders made on
// the way get mode 0700 as well, not just the last one.
TEST(PrivateFolder, MissingFoldersAreMadeForTheUserAlone)
{
    test::TempDir dir;
    const PrivateFolder made = MakePrivateFolder(dir.path() / "a" / "b" / "ombrix");
    ASSERT_EQ(made.error, PrivateFolderError::None) << made.path << ": " << made.detail;
    EXPECT_EQ(made.folder, dir.folder() + "a/b/ombrix/");
    for (const char* folder : {"a", "a/b", "a/b/ombrix"})
        EXPECT_EQ(Mode(dir.path() / folder), 0700u);
    // Again: the same folder, and a trailing slash changes nothing.
    EXPECT_EQ(MakePrivateFolder(dir.folder() + "a/b/ombrix/").folder, made.folder);
}

// The answer names the real folder: home is a link to real, so home/ombrix comes back as
// real/ombrix/. A refusal likewise names the link's target, open, and not elsewhere, the link that
// was asked for.
TEST(PrivateFolder, LinksOfTheExistingPathAreResolvedAndTheirTargetsChecked)
{
    test::TempDir dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "home");
    const PrivateFolder made = MakePrivateFolder(dir.path() / "home" / "ombrix");
    ASSERT_EQ(made.error, PrivateFolderError::None) << made.path;
    EXPECT_EQ(made.folder, dir.folder() + "real/ombrix/");

    // A link to a folder others may write leads nowhere safe.
    fs::create_directory(dir.path() / "open");
    ::chmod((dir.path() / "open").c_str(), 0777);
    fs::create_directory_symlink(dir.path() / "open", dir.path() / "elsewhere");
    const PrivateFolder refused = MakePrivateFolder(dir.path() / "elsewhere" / "ombrix");
    EXPECT_EQ(refused.error, PrivateFolderError::NotPrivate);
    EXPECT_EQ(refused.path, (dir.path() / "open").string());
}

// Builds above/ombrix anew for each case with the given modes and owners, then checks whether the
// folder is taken and, if not, which of the two levels is blamed.
TEST(PrivateFolder, FoldersOthersMayChangeAreRefused)
{
    struct Case
    {
        const char* what;
        // Giving a folder to another user takes root, so these cases are passed over in an
        // ordinary run.
        bool needsRoot;
        mode_t aboveMode;
        uid_t aboveOwner;  // 0: the test's user
        mode_t folderMode;
        uid_t folderOwner;
        const char* named;  // "above", "folder", or nullptr when the folder is accepted
    };
    const uid_t other = test::kOtherUserId;
    // A sticky folder such as 01777 lets others add entries but not rename or remove the user's,
    // so it may stand above. Its owner still can, which is why the same mode is refused when
    // another user owns it. Group write is judged by level: 0775 above passes for the user's own
    // group, while 0770 on the folder itself does not.
    const Case cases[] = {
        {"the user's own", false, 0700, 0, 0700, 0, nullptr},
        {"readable by others", false, 0755, 0, 0755, 0, nullptr},
        {"sticky above, open to all", false, 01777, 0, 0700, 0, nullptr},
        {"folder open to all", false, 0755, 0, 0777, 0, "folder"},
        {"folder open to its group", false, 0755, 0, 0770, 0, "folder"},
        {"folder of another user", true, 0755, 0, 0700, other, "folder"},
        {"above open to all", false, 0777, 0, 0700, 0, "above"},
        {"the user's own above open to the user's group", false, 0775, 0, 0700, 0, nullptr},
        {"above of another user", true, 0755, other, 0700, 0, "above"},
        {"sticky above of another user", true, 01777, other, 0700, 0, "above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves on to the next case instead of skipping the test, so the cases that need no root
        // still run.
        if (c.needsRoot && ::geteuid() != 0) continue;
        test::TempDir dir;
        const fs::path above = dir.path() / "above";
        const fs::path folder = above / "ombrix";
        // The modes are set by chmod after creation because the umask would otherwise trim them,
        // and 0777 could turn into 0755.
        fs::create_directories(folder);
        ::chmod(folder.c_str(), c.folderMode);
        ::chmod(above.c_str(), c.aboveMode);
        // The other user's number serves as the group too. Zero leaves the owner as created.
        if (c.folderOwner) ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        if (c.aboveOwner) ASSERT_EQ(::chown(above.c_str(), c.aboveOwner, c.aboveOwner), 0);

        const PrivateFolder made = MakePrivateFolder(folder);
        // An accepted folder ends at 0700 even if it began wider: the case that starts at 0755 is
        // tightened, not refused.
        if (!c.named) {
            EXPECT_EQ(made.error, PrivateFolderError::None) << made.path;
            EXPECT_EQ(Mode(folder), 0700u);
            continue;
        }
        EXPECT_EQ(made.error, PrivateFolderError::NotPrivate);
        // The string_view compares the text; two char pointers would compare addresses.
        EXPECT_EQ(made.path, (std::string_view(c.named) == "above" ? above : folder).string());
        EXPECT_EQ(made.folder, "");
        // A refused folder keeps its mode.
        EXPECT_EQ(Mode(folder), c.folderMode);
    }
}

// What another user made in a place open to all (as /tmp is) is not taken.
TEST(PrivateFolder, FolderMadeByAnotherUserIsRefused)
{
    // The folder is really made by the other user here, not handed over by chown as in the table
    // above.
    if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
    test::TempDir dir;
    test::TempDir work;
    ::chmod(dir.path().c_str(), 01777);
    const fs::path folder = dir.path() / "ombrix";
    // Mode 700 looks private, so only the owner can give this folder away. The sticky, open parent
    // is what lets the other user create it there.
    ASSERT_TRUE(test::RunAsOtherUser("mkdir -m 700 '" + folder.string() + "'", work.folder()));
    const PrivateFolder made = MakePrivateFolder(folder);
    EXPECT_EQ(made.error, PrivateFolderError::NotPrivate);
    EXPECT_EQ(made.path, folder.string());
}

// Three ways to be unusable: a plain file where the folder should be, a plain file in the middle
// of the path, and a path that does not start at the root.
TEST(PrivateFolder, WhatCannotBeAFolderIsReported)
{
    test::TempDir dir;
    dir.Write("file", "x");
    EXPECT_EQ(MakePrivateFolder(dir.path() / "file").error, PrivateFolderError::Unusable);
    EXPECT_EQ(MakePrivateFolder(dir.path() / "file" / "ombrix").error,
              PrivateFolderError::Unusable);
    EXPECT_EQ(MakePrivateFolder("relative/ombrix").error, PrivateFolderError::Unusable);
}

}  // namespace
}  // namespace ombrix::platform
