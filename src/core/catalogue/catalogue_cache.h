#pragma once
// The catalogue cache seti.dat: records "name-address-groups-tiers-rtt;" in the ANSI code page,
// every byte raised by CacheOffset. No header, no count, no line breaks.

#include "core/catalogue/line_address.h"
#include "core/catalogue/server_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::catalogue {

inline constexpr const char* kCacheFileName = "seti.dat";
inline constexpr std::size_t kCacheWriteLimit = 40960;  // bytes of the plain text written
inline constexpr std::size_t kCacheReadLimit = 20000;   // bytes of the file read
inline constexpr std::size_t kCacheFieldLimit = 199;    // bytes of one field read
inline constexpr std::size_t kCacheTextBytes = 300;     // bytes of one text written

// The scrambled file content for the records in their order. Whole records only: one that
// would pass the write limit ends the text.
std::string EncodeCatalogueCache(const ServerList& servers);

// The records of a cache file's content (at most 200; bytes past the read limit and after the
// last ";" are ignored) and their merged addresses. A record whose address is no line's under
// `rules` (line_address.h) is left out, as the server list's parser leaves it out.
struct CatalogueCache
{
    ServerList servers;
    AddressList addresses;
};
CatalogueCache DecodeCatalogueCache(std::string_view stored, const LineAddressRules& rules = {});

// Reads the first kCacheReadLimit bytes of the file; nothing when it is no regular file or
// cannot be read.
std::optional<CatalogueCache> ReadCatalogueCache(const std::filesystem::path& file,
                                                 const LineAddressRules& rules = {});
// Replaces the file atomically; false when it cannot be written.
bool WriteCatalogueCache(const std::filesystem::path& file, const ServerList& servers);

}  // namespace ombrix::catalogue
