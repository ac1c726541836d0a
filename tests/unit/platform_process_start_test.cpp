// A sealed program: its bytes read back as written, and nothing, not even a writer that opens
// the memory file again, can change them.

#include "core/platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace ombrix::platform {
namespace {

TEST(SealedProgram, HoldsItsBytesAndRefusesEveryChange)
{
    const std::string bytes = std::string(
                                  "\x7f"
                                  "ELF",
                                  4) +
                              std::string(70000, 'x') + "end";
    auto program = SealedProgram::FromBytes(bytes);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->Bytes(1 << 20), bytes);
    EXPECT_EQ(program->Bytes(10), bytes.substr(0, 10));
    const int fd = program->Descriptor();
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no other program inherits it";
    EXPECT_EQ(::fcntl(fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);

    // Another writer of the same memory file, as a process of ours could open it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int writer = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::pwrite(writer, "Z", 1, 0), -1);
    EXPECT_EQ(::write(writer, "Z", 1), -1);
    EXPECT_NE(::ftruncate(writer, 1), 0);
    EXPECT_NE(::ftruncate(writer, 1 << 20), 0);
    EXPECT_NE(::fcntl(writer, F_ADD_SEALS, 0), 0);
    ::close(writer);
    EXPECT_EQ(program->Bytes(1 << 20), bytes);

    SealedProgram moved = std::move(*program);
    EXPECT_EQ(moved.Descriptor(), fd);
    EXPECT_EQ(moved.Bytes(1 << 20), bytes);
}

TEST(SealedProgram, EmptyProgramIsSealedToo)
{
    auto program = SealedProgram::FromBytes("");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->Bytes(100), "");
    EXPECT_FALSE(StartDetached(*program, "empty", "/"));
}

}  // namespace
}  // namespace ombrix::platform
