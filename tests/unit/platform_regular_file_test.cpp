/*
 * Checks the bounded file reader against real files made in a temporary folder: plain, sparse,
 * linked, unreadable or owned by someone else, and also FIFOs, devices and folders. Each call's
 * error and, where they matter, its bytes are compared with what the kind, size, owner and mode of
 * the file allow. The last test reaches the reader through the catalogue cache and user file
 * functions. A reader that waited on a FIFO would hang the test rather than fail it.
 */
#include "core/platform/regular_file.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/platform/atomic_file.h"
#include "core/session/user_file.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

// GoogleTest builds a new fixture object for each test, so names such as "fifo" and "link" can be
// used again without meeting an earlier test's files.
class RegularFileTest : public ::testing::Test
{
protected:
    // ftruncate lengthens the new file without writing any data. The gap reads as zeros, so a file
    // of 1 GiB is made at once and, where the file system supports holes, takes next to no disk
    // space.
    std::filesystem::path Sparse(const char* name, off_t size)
    {
        const std::filesystem::path path = dir.path() / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    // A plain open of a FIFO for reading waits until someone opens it for writing, and nobody does
    // so here.
    std::filesystem::path Fifo(const char* name)
    {
        const std::filesystem::path path = dir.path() / name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    test::TempDir dir;
};

TEST_F(RegularFileTest, RegularFilesAreReadUpToTheCap)
{
    dir.Write("ten", "0123456789");
    struct Case
    {
        std::size_t cap;
        OverCap over;
        FileReadError error;
        std::string bytes;
    };
    // The cap is inclusive: ten bytes fit a cap of 10. With a cap of 9, Refuse gives TooLarge and
    // no bytes at all, while TakePrefix gives the first nine and no error.
    const Case cases[] = {
        {10, OverCap::Refuse, FileReadError::None, "0123456789"},
        {11, OverCap::Refuse, FileReadError::None, "0123456789"},
        {9, OverCap::Refuse, FileReadError::TooLarge, ""},
        {9, OverCap::TakePrefix, FileReadError::None, "012345678"},
        {0, OverCap::TakePrefix, FileReadError::None, ""},
        {0, OverCap::Refuse, FileReadError::TooLarge, ""},
    };
    for (const Case& c : cases) {
        const FileBytes read = ReadRegularFile(dir.path() / "ten", c.cap, c.over);
        EXPECT_EQ(read.error, c.error) << c.cap;
        EXPECT_EQ(read.bytes, c.bytes) << c.cap;
    }
    dir.Write("empty", "");
    // An empty file does not exceed a cap of 0, so this succeeds: the result is true for "no
    // error", not for "has bytes".
    EXPECT_TRUE(ReadRegularFile(dir.path() / "empty", 0));
}

TEST_F(RegularFileTest, OtherKindsOfFileAreRefusedWithoutWaiting)
{
    const std::filesystem::path fifo = Fifo("fifo");
    // /dev/zero never reaches an end, so reading it until end of file would not return.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    dir.Write("plain", "text");
    std::filesystem::create_symlink(dir.path() / "plain", dir.path() / "link");
    struct Case
    {
        const char* name;
        FileReadError error;
    };
    // By default links are followed and the target is judged: "link" reads as the plain file,
    // "zero" is refused as a device, and a link to nothing counts as missing.
    const Case cases[] = {
        {"fifo", FileReadError::NotRegular},   {"zero", FileReadError::NotRegular},
        {"folder", FileReadError::NotRegular}, {"dangling", FileReadError::Missing},
        {"missing", FileReadError::Missing},   {"link", FileReadError::None},
    };
    for (const Case& c : cases) {
        // TakePrefix must not open a way round the check: a prefix of /dev/zero could be had, yet
        // it is refused too.
        for (OverCap over : {OverCap::Refuse, OverCap::TakePrefix}) {
            const FileBytes read = ReadRegularFile(dir.path() / c.name, 1 << 20, over);
            EXPECT_EQ(read.error, c.error) << c.name;
        }
    }
    // A FIFO with a writer that holds it open is refused all the same.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // While this writer is open, opening the FIFO for reading would no longer wait, so the refusal
    // has to come from the kind of file.
    EXPECT_EQ(ReadRegularFile(fifo, 1 << 20).error, FileReadError::NotRegular);
    ::close(writer);
    // ReadWholeFile gives no reason: a refused file is simply no value.
    EXPECT_EQ(ReadWholeFile(fifo), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path() / "zero"), std::nullopt);
}

TEST_F(RegularFileTest, AHugeSparseFileIsNeverReadWhole)
{
    const std::filesystem::path huge = Sparse("huge", off_t{1} << 30);
    // The file has 1 GiB and the cap is 4 MiB, so Refuse reports TooLarge.
    EXPECT_EQ(ReadRegularFile(huge, 4 << 20).error, FileReadError::TooLarge);
    const FileBytes prefix = ReadRegularFile(huge, 4096, OverCap::TakePrefix);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix.bytes, std::string(4096, '\0'));
    // ReadWholeFile cuts at its limit instead of refusing, so 100 bytes of the 1 GiB come back.
    EXPECT_EQ(ReadWholeFile(huge, 100)->size(), 100u);
}

// FileOwner::User reads only the user's own file that no one else may write.
TEST_F(RegularFileTest, OnlyTheUsersOwnFileIsReadWhereAsked)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        bool otherOwner;
        FileReadError error;
    };
    // Only the write bits of group (020) and others (002) matter: 0644 passes although everyone
    // may read it, while 0620 and 0602 do not.
    const Case cases[] = {
        {"own", 0600, false, FileReadError::None},
        {"readable by all", 0644, false, FileReadError::None},
        {"writable by the group", 0620, false, FileReadError::NotOwn},
        {"writable by others", 0602, false, FileReadError::NotOwn},
        {"another user's", 0600, true, FileReadError::NotOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user takes root, so this case is passed over for anyone else.
        if (c.otherOwner && ::geteuid() != 0) continue;
        const auto file = dir.Write(c.name, "text");
        // The mode is set by chmod because the umask, which could clear the write bits when a file
        // is created, does not apply to it.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        // The number only has to differ from the effective user, which is 0 whenever this line
        // runs.
        if (c.otherOwner) ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        const FileBytes read = ReadRegularFile(file, 100, OverCap::Refuse, FileOwner::User);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.bytes, c.error == FileReadError::None ? "text" : "");
        // Anyone's file is read where the owner does not matter.
        EXPECT_TRUE(ReadRegularFile(file, 100));
    }
    // A link is refused even when it leads to the user's own file; a missing file is missing.
    dir.Write("mine", "text");
    ::chmod((dir.path() / "mine").c_str(), 0600);
    std::filesystem::create_symlink(dir.path() / "mine", dir.path() / "link");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    // With FileOwner::User the link itself is judged, not its target. That is why the dangling
    // link below is NotOwn here, but Missing in the default mode.
    EXPECT_EQ(ReadRegularFile(dir.path() / "link", 100, OverCap::Refuse, FileOwner::User).error,
              FileReadError::NotOwn);
    EXPECT_EQ(ReadRegularFile(dir.path() / "dangling", 100, OverCap::Refuse, FileOwner::User).error,
              FileReadError::NotOwn);
    EXPECT_EQ(ReadRegularFile(dir.path() / "missing", 100, OverCap::Refuse, FileOwner::User).error,
              FileReadError::Missing);
    Fifo("fifo");
    // This FIFO belongs to the user and has mode 0600, so owner and mode are in order and only its
    // kind refuses it.
    EXPECT_EQ(ReadRegularFile(dir.path() / "fifo", 100, OverCap::Refuse, FileOwner::User).error,
              FileReadError::NotRegular);
}

TEST_F(RegularFileTest, UnreadableFilesAreReported)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    dir.Write("secret", "x");
    // With every permission bit cleared even the owner cannot open the file; that must be reported
    // as Unreadable, not as Missing.
    std::filesystem::permissions(dir.path() / "secret", std::filesystem::perms::none);
    EXPECT_EQ(ReadRegularFile(dir.path() / "secret", 10).error, FileReadError::Unreadable);
}

// The data files the client reads at start-up go through the same reader.
TEST_F(RegularFileTest, DataFilesOfTheClientUseTheBoundedReader)
{
    // A FIFO in place of either file must give no value at once, not hold up the start of the
    // client.
    for (const char* name : {"seti.dat", "user.dat"}) Fifo(name);
    EXPECT_EQ(catalogue::ReadCatalogueCache(dir.path() / "seti.dat"), std::nullopt);
    EXPECT_EQ(session::ReadUserFile(dir.path() / "user.dat"), std::nullopt);

    // Past their read limits the files are cut, as the formats say.
    Sparse("big-seti.dat", off_t{1} << 30);
    // The part that is read holds only zeros, which gives a cache without servers. That is still a
    // value, unlike the refusal of the FIFO above.
    const auto cache = catalogue::ReadCatalogueCache(dir.path() / "big-seti.dat");
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->servers.empty());
    Sparse("big-user.dat", off_t{1} << 30);
    EXPECT_TRUE(session::ReadUserFile(dir.path() / "big-user.dat"));
}

}  // namespace
}  // namespace ombrix::platform
