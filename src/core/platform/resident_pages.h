#pragma once
// Memory that a process waiting out of sight keeps resident without needing it: the free memory
// its allocator holds, and its mappings of files that are only ever read (the code and constant
// data of the loaded libraries, font files and the font configuration's caches). Those pages stay
// in the system's page cache when they are let go, so the next use maps them again without
// reading the file. The layer of /proc/self/smaps, madvise and malloc_trim: the only place
// calling them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// Addresses [start, end).
struct AddressRange
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool operator==(const AddressRange&) const = default;
};

// A mapping that may be let go, and the bytes of it that are resident.
struct DroppableMapping
{
    AddressRange range;
    std::size_t residentBytes = 0;
    bool operator==(const DroppableMapping&) const = default;
};

// The mappings of `smaps` (the text of /proc/self/smaps) whose pages all come from their file
// unchanged and that nothing writes: mapped without write permission, from a file that still
// exists, with no page of the process's own (Anonymous 0); and either wholly inside one of
// `readOnlySegments` (see LoadedReadOnlySegments) or of a font file or a font cache file, which
// only the user-interface thread maps and unmaps. Mappings with nothing resident are left out.
std::vector<DroppableMapping> DroppableFileMappings(std::string_view smaps,
                                                    std::span<const AddressRange> readOnlySegments);

// The page-aligned segments of the loaded objects (the program and its libraries) that are
// mapped without write permission, less the pages they share with a writable segment or with
// the part made read-only after relocation (RELRO), whose pages are the process's own.
std::vector<AddressRange> LoadedReadOnlySegments();

struct ReleasedPages
{
    std::size_t mappings = 0;   // file mappings let go
    std::size_t fileBytes = 0;  // their resident bytes before
    bool heapTrimmed = false;   // the allocator gave memory back
};

// Gives the allocator's free memory back (malloc_trim) and lets the droppable file mappings'
// pages go (MADV_DONTNEED, which maps them again from the page cache when touched). For a
// process whose windows are all hidden, on its user-interface thread (which maps the fonts).
ReleasedPages ReleaseIdlePages();

}  // namespace ombrix::platform
