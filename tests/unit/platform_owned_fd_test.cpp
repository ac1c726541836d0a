// OwnedFd: the descriptor is closed exactly when its owner says so or goes, and never twice.

#include "core/platform/owned_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace ombrix::platform {
namespace {

bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(OwnedFd, ClosesWhenItGoes)
{
    int fd = -1;
    {
        const OwnedFd owned(OpenNull());
        fd = owned.get();
        ASSERT_TRUE(owned.valid());
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(OwnedFd, ReleaseHandsTheDescriptorOver)
{
    OwnedFd owned(OpenNull());
    const int fd = owned.release();
    EXPECT_FALSE(owned.valid());
    EXPECT_EQ(owned.get(), -1);
    owned.reset();
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);
}

TEST(OwnedFd, ResetClosesTheOldOneAndKeepsTheNew)
{
    OwnedFd owned(OpenNull());
    const int first = owned.get();
    const int second = OpenNull();
    owned.reset(second);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    owned.reset(second);  // the same descriptor again is kept, not closed
    EXPECT_TRUE(IsOpen(second));
    EXPECT_TRUE(owned.close());
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(owned.close());  // empty: nothing to close
}

TEST(OwnedFd, MovesLeaveOneOwner)
{
    OwnedFd a(OpenNull());
    const int fd = a.get();
    OwnedFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), fd);
    OwnedFd c(OpenNull());
    const int other = c.get();
    c = std::move(b);
    EXPECT_FALSE(IsOpen(other));
    EXPECT_EQ(c.get(), fd);
    EXPECT_TRUE(IsOpen(fd));
}

}  // namespace
}  // namespace ombrix::platform
