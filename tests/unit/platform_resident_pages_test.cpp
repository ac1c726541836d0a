// What a hidden client lets go: which mappings of /proc/self/smaps may go (a table of
// mappings), and the real release on mappings of this process's own, whose contents must stay.

#include "core/platform/resident_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ombrix::platform {
namespace {

// Builds one entry in the layout of smaps: a header line, then figures in kB. Only range,
// permissions, path, Rss and Anonymous vary; Size says 16 kB for every range, so no case may
// depend on it. The path is the rest of the header line and may hold blanks, as in
// "/usr/share/fonts/a b/x.ttc".
std::string Mapping(const char* range, const char* perms, const char* path, int rssKb,
                    int anonymousKb)
{
    std::ostringstream text;
    text << range << ' ' << perms << " 00000000 08:01 1234        " << path << '\n'
         << "Size:                 16 kB\n"
         << "Rss:            " << rssKb << " kB\n"
         << "Pss:                  4 kB\n"
         << "Anonymous:      " << anonymousKb << " kB\n"
         << "VmFlags: rd mr mw me\n";
    return text.str();
}

struct MappingCase
{
    const char* what;
    std::string smaps;
    // Also the expected Rss: a case of 16 must give one mapping with 16 * 1024 resident bytes.
    std::size_t droppableKb;  // 0: not droppable
};

TEST(ResidentPages, ChoosesReadOnlyFileMappingsWithoutPagesOfTheirOwn)
{
    // One loaded object's read-only segment: 0x10000-0x20000.
    const std::vector<AddressRange> segments = {{0x10000, 0x20000}};
    // A mapping must lie wholly inside a loaded segment: 1c000-24000 starts inside but runs 0x4000
    // past the end. Font files and the font cache are accepted outside any segment, but not when
    // writable. Anonymous pages, even 4 kB of 8, rule a mapping out, because they hold private
    // changes that the file does not have. Without an Rss line or with an Rss of 0 there is
    // nothing to let go.
    const MappingCase cases[] = {
        {"library code", Mapping("10000-14000", "r-xp", "/usr/lib/libx.so", 16, 0), 16},
        {"library constants", Mapping("14000-20000", "r--p", "/usr/lib/libx.so", 8, 0), 8},
        {"data", Mapping("14000-20000", "rw-p", "/usr/lib/libx.so", 8, 0), 0},
        {"relocated, then read-only", Mapping("14000-20000", "r--p", "/usr/lib/libx.so", 8, 4), 0},
        {"beyond the segment", Mapping("1c000-24000", "r--p", "/usr/lib/libx.so", 8, 0), 0},
        {"outside any object", Mapping("30000-34000", "r--p", "/usr/lib/locale/archive", 8, 0), 0},
        {"font file", Mapping("30000-34000", "r--s", "/usr/share/fonts/a b/x.ttc", 8, 0), 8},
        {"font cache",
         Mapping("30000-34000", "r--s", "/var/cache/fontconfig/0bd3-le64.cache-8", 8, 0), 8},
        {"written font", Mapping("30000-34000", "rw-p", "/usr/share/fonts/x.ttf", 8, 0), 0},
        {"deleted file", Mapping("10000-14000", "r-xp", "/usr/lib/libx.so (deleted)", 8, 0), 0},
        {"nothing resident", Mapping("10000-14000", "r-xp", "/usr/lib/libx.so", 0, 0), 0},
        {"anonymous", Mapping("10000-14000", "r--p", "", 8, 0), 0},
        {"no page counts", "10000-14000 r-xp 00000000 08:01 1234  /usr/lib/libx.so\n", 0},
        {"heap", Mapping("10000-14000", "rw-p", "[heap]", 8, 8), 0},
    };
    for (const MappingCase& c : cases) {
        const std::vector<DroppableMapping> found = DroppableFileMappings(c.smaps, segments);
        // Stops the test if the count is wrong, so that the checks of the first entry below look
        // at the only one.
        ASSERT_EQ(found.size(), c.droppableKb != 0 ? 1U : 0U) << c.what;
        if (!found.empty()) EXPECT_EQ(found.front().residentBytes, c.droppableKb * 1024) << c.what;
    }
    // Several mappings in one text: each is judged on its own figures.
    const std::string several = Mapping("10000-14000", "r-xp", "/usr/lib/libx.so", 12, 0) +
                                Mapping("14000-18000", "r--p", "/usr/lib/libx.so", 4, 4) +
                                Mapping("18000-20000", "r--p", "/usr/lib/libx.so", 4, 0);
    // The middle mapping drops out because of its 4 kB of anonymous pages. Its neighbours keep
    // their own figures, and the result follows the order of the text.
    const std::vector<DroppableMapping> expected = {{{0x10000, 0x14000}, 12 * 1024},
                                                    {{0x18000, 0x20000}, 4 * 1024}};
    EXPECT_EQ(DroppableFileMappings(several, segments), expected);
}

// Only its address is used, as a sample of the program's own code.
int CodeOfThisProgram()
{
    return 1;
}
// Not const, so it lies in a writable segment, which the list of read-only segments must leave
// out.
int g_writable = 1;

// Ranges are half open: for 0x10000-0x20000 the address 0x1ffff is inside and 0x20000 is not.
bool InsideAny(const std::vector<AddressRange>& ranges, const void* address)
{
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    for (const AddressRange& r : ranges)
        if (r.start <= a && a < r.end) return true;
    return false;
}

TEST(ResidentPages, LoadedSegmentsHoldCodeButNotData)
{
    const std::vector<AddressRange> segments = LoadedReadOnlySegments();
    EXPECT_TRUE(InsideAny(segments, reinterpret_cast<const void*>(&CodeOfThisProgram)));
    // A function of the C library: where that library is loaded as a shared object, this checks
    // that objects other than the program are listed too.
    EXPECT_TRUE(InsideAny(segments, reinterpret_cast<const void*>(&std::fopen)));
    EXPECT_FALSE(InsideAny(segments, &g_writable));
}

// The resident kB of the mapping that starts at `address`, from /proc/self/smaps.
std::optional<long> ResidentKb(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    char start[32];
    // smaps writes addresses in lower-case hex without "0x". The dash ends the number, so that
    // 7f00 does not match a header starting with 7f001000-.
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(address));
    // Set at the wanted header; the first Rss line after it belongs to that mapping and ends the
    // search.
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(start, 0) == 0)
            inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    // No mapping starts exactly at the address, which differs from a mapping with 0 kB resident.
    return std::nullopt;
}

// Maps a real file of known content, so that a test can see whether pages left memory and whether
// the right bytes came back. It ends in .ttf because it lies in no loaded object's segment and
// must be chosen the way a font file is.
class MappedFontFile : public ::testing::Test
{
protected:
    // 64 pages of 4096 bytes, 262144 bytes in all.
    static constexpr std::size_t kSize = 64 * 4096;

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ombrix-resident-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "face.ttf";
        std::ofstream out(path_, std::ios::binary);
        // Byte i holds i * 7 modulo 256, a pattern that Unchanged can work out again without a
        // second copy.
        for (std::size_t i = 0; i < kSize; ++i) out.put(static_cast<char>(i * 7));
        // Flushes the stream before the file is mapped; touching a mapped page beyond the end of
        // the file would raise SIGBUS.
        out.close();
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    // GoogleTest also calls this after a fatal failure in SetUp, so the descriptor may still be
    // -1.
    void TearDown() override
    {
        for (void* m : mappings_) ::munmap(m, kSize);
        if (fd_ >= 0) ::close(fd_);
        std::filesystem::remove_all(folder_);
    }
    // MAP_PRIVATE allows PROT_WRITE although the file is open for reading only: writes go to the
    // process's own copies of the pages. MAP_FAILED is not null, so it is turned into nullptr for
    // the callers' checks.
    unsigned char* Map(int protection)
    {
        void* m = ::mmap(nullptr, kSize, protection, MAP_PRIVATE, fd_, 0);
        EXPECT_NE(m, MAP_FAILED);
        if (m == MAP_FAILED) return nullptr;
        mappings_.push_back(m);
        return static_cast<unsigned char*>(m);
    }
    // Reads a byte of every page: all of them resident.
    static long Sum(const unsigned char* bytes)
    {
        long sum = 0;
        // Starts at 1 because the first byte of every page is 0 (4096 * 7 is a multiple of 256).
        // Byte 1 of each page is 7, so an untouched file gives 64 * 7 = 448, and a caller can
        // check that the sum is above 0.
        for (std::size_t i = 1; i < kSize; i += 4096) sum += bytes[i];
        return sum;
    }
    static bool Unchanged(const unsigned char* bytes)
    {
        for (std::size_t i = 0; i < kSize; ++i)
            if (bytes[i] != static_cast<unsigned char>(i * 7)) return false;
        return true;
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
    int fd_ = -1;
    std::vector<void*> mappings_;
};

TEST_F(MappedFontFile, ReadOnlyPagesGoAndComeBackUnchanged)
{
    const unsigned char* face = Map(PROT_READ);
    ASSERT_NE(face, nullptr);
    ASSERT_GT(Sum(face), 0);
    // Proves that the pages are in memory beforehand; otherwise the 0 kB after the release would
    // show nothing.
    ASSERT_GT(ResidentKb(face).value_or(0), 0);

    const ReleasedPages released = ReleaseIdlePages();
    // Lower bounds only, since ReleaseIdlePages works on the whole process and may let go of
    // libraries and other files as well.
    EXPECT_GE(released.mappings, 1U);
    EXPECT_GE(released.fileBytes, kSize);
    // Must come before Unchanged, which reads every byte and so brings the pages back from the
    // file.
    EXPECT_EQ(ResidentKb(face), 0L);
    EXPECT_TRUE(Unchanged(face));
}

TEST_F(MappedFontFile, PagesOfTheProcesssOwnStay)
{
    // Written copies of the file's pages: one still writable, one made read-only afterwards
    // (as the loader does with what it relocated).
    unsigned char* copy = Map(PROT_READ | PROT_WRITE);
    unsigned char* relocated = Map(PROT_READ | PROT_WRITE);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(relocated, nullptr);
    // The first write to a private page makes the kernel copy it. The file has 0 at this offset
    // and at 4096, so if a copy were dropped, 0 would be read back instead of 0xAA or 0xBB.
    copy[0] = 0xAA;
    relocated[4096] = 0xBB;
    // Now the mapping looks like any read-only one and only its anonymous page tells it apart. The
    // whole range is changed, so it is not split and ResidentKb still finds it by its start.
    ASSERT_EQ(::mprotect(relocated, kSize, PROT_READ), 0);
    // Compared before and after rather than with a fixed figure, because the kernel may bring in
    // more pages than were touched.
    const long copyResident = ResidentKb(copy).value_or(0);
    const long relocatedResident = ResidentKb(relocated).value_or(0);

    ReleaseIdlePages();
    EXPECT_EQ(copy[0], 0xAA);
    EXPECT_EQ(relocated[4096], 0xBB);
    EXPECT_EQ(ResidentKb(copy), copyResident);
    EXPECT_EQ(ResidentKb(relocated), relocatedResident);
}

}  // namespace
}  // namespace ombrix::platform
