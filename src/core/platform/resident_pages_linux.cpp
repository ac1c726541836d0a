#include "core/platform/resident_pages.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace ombrix::platform {
namespace {

struct Mapping
{
    AddressRange range;
    bool writable = true;
    std::string path;
    std::size_t residentKb = 0;
    std::optional<std::size_t> anonymousKb;
};

std::optional<std::uintptr_t> Hex(std::string_view text)
{
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "START-END PERMS OFFSET DEV INODE [PATH]"; nothing when the line is not a mapping's.
std::optional<Mapping> MappingLine(std::string_view line)
{
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space)
        return std::nullopt;
    const auto start = Hex(line.substr(0, dash));
    const auto end = Hex(line.substr(dash + 1, space - dash - 1));
    if (!start || !end || *end <= *start) return std::nullopt;
    Mapping mapping;
    mapping.range = {*start, *end};
    std::string_view rest = line.substr(space + 1);
    if (rest.size() < 4) return std::nullopt;
    mapping.writable = rest[1] != '-';
    // Four fields, then the path (which may hold spaces) after the padding.
    for (int field = 0; field < 4; ++field) {
        const std::size_t next = rest.find(' ');
        if (next == std::string_view::npos) return mapping;  // no path
        rest = rest.substr(next + 1);
    }
    const std::size_t first = rest.find_first_not_of(' ');
    if (first != std::string_view::npos) mapping.path = rest.substr(first);
    return mapping;
}

// The value in kB of a "Key:    N kB" line with that key.
std::optional<std::size_t> Field(std::string_view line, std::string_view key)
{
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
        return std::nullopt;
    std::string_view value = line.substr(key.size() + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    std::size_t kb = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kb);
    if (error != std::errc() || end == value.data()) return std::nullopt;
    return kb;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Font files FreeType maps, and fontconfig's cache files ("HASH-le64.cache-N").
bool FontFile(std::string_view path)
{
    static constexpr std::array kEndings = {".ttf", ".ttc", ".otf", ".otc",
                                            ".pfb", ".TTF", ".TTC", ".OTF"};
    if (std::any_of(kEndings.begin(), kEndings.end(),
                    [path](std::string_view e) { return EndsWith(path, e); }))
        return true;
    return path.find("fontconfig/") != std::string_view::npos &&
           path.find(".cache-") != std::string_view::npos;
}

bool Inside(const AddressRange& range, std::span<const AddressRange> segments)
{
    return std::any_of(segments.begin(), segments.end(), [&range](const AddressRange& s) {
        return s.start <= range.start && range.end <= s.end;
    });
}

bool Droppable(const Mapping& m, std::span<const AddressRange> readOnlySegments)
{
    if (m.writable || m.path.empty() || m.path.front() != '/') return false;
    if (EndsWith(m.path, " (deleted)")) return false;
    if (!m.anonymousKb || *m.anonymousKb != 0 || m.residentKb == 0) return false;
    return Inside(m.range, readOnlySegments) || FontFile(m.path);
}

std::uintptr_t PageSize()
{
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uintptr_t Down(std::uintptr_t a)
{
    return a & ~(PageSize() - 1);
}

std::uintptr_t Up(std::uintptr_t a)
{
    return Down(a + PageSize() - 1);
}

// Removes `cut` from every range of `ranges`.
void Subtract(std::vector<AddressRange>& ranges, const AddressRange& cut)
{
    std::vector<AddressRange> kept;
    for (const AddressRange& r : ranges) {
        if (cut.end <= r.start || r.end <= cut.start) {
            kept.push_back(r);
            continue;
        }
        if (r.start < cut.start) kept.push_back({r.start, cut.start});
        if (cut.end < r.end) kept.push_back({cut.end, r.end});
    }
    ranges = std::move(kept);
}

int AddObjectSegments(dl_phdr_info* info, std::size_t, void* data)
{
    auto& ranges = *static_cast<std::vector<AddressRange>*>(data);
    std::vector<AddressRange> readOnly;
    std::vector<AddressRange> own;  // pages that may differ from the file
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        if (h.p_type != PT_LOAD && h.p_type != PT_GNU_RELRO) continue;
        const std::uintptr_t start = info->dlpi_addr + h.p_vaddr;
        const AddressRange pages{Down(start), Up(start + h.p_memsz)};
        if (h.p_type == PT_LOAD && (h.p_flags & PF_W) == 0)
            readOnly.push_back(pages);
        else
            own.push_back(pages);
    }
    for (const AddressRange& cut : own) Subtract(readOnly, cut);
    ranges.insert(ranges.end(), readOnly.begin(), readOnly.end());
    return 0;
}

std::string ReadOwnSmaps()
{
    std::ifstream file("/proc/self/smaps");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::vector<DroppableMapping> DroppableFileMappings(std::string_view smaps,
                                                    std::span<const AddressRange> readOnlySegments)
{
    std::vector<DroppableMapping> found;
    std::optional<Mapping> current;
    const auto close = [&] {
        if (current && Droppable(*current, readOnlySegments))
            found.push_back({current->range, current->residentKb * 1024});
        current.reset();
    };
    while (!smaps.empty()) {
        const std::size_t newline = smaps.find('\n');
        const std::string_view line = smaps.substr(0, newline);
        smaps.remove_prefix(newline == std::string_view::npos ? smaps.size() : newline + 1);
        if (auto mapping = MappingLine(line)) {
            close();
            current = std::move(mapping);
        } else if (current) {
            if (auto rss = Field(line, "Rss")) current->residentKb = *rss;
            if (auto anonymous = Field(line, "Anonymous")) current->anonymousKb = anonymous;
        }
    }
    close();
    return found;
}

std::vector<AddressRange> LoadedReadOnlySegments()
{
    std::vector<AddressRange> ranges;
    ::dl_iterate_phdr(AddObjectSegments, &ranges);
    return ranges;
}

ReleasedPages ReleaseIdlePages()
{
    ReleasedPages released;
    std::vector<DroppableMapping> droppable;
    {
        // The map's text is megabytes of heap: it goes before the allocator is trimmed.
        const std::string smaps = ReadOwnSmaps();
        droppable = DroppableFileMappings(smaps, LoadedReadOnlySegments());
    }
    for (const DroppableMapping& m : droppable) {
        if (::madvise(reinterpret_cast<void*>(m.range.start), m.range.end - m.range.start,
                      MADV_DONTNEED) != 0)
            continue;
        ++released.mappings;
        released.fileBytes += m.residentBytes;
    }
    droppable = {};
    released.heapTrimmed = ::malloc_trim(0) == 1;
    return released;
}

}  // namespace ombrix::platform
