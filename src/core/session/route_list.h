#pragma once
// The game route list rlist.dat: records "KEY:dest,mask;dest,mask#" in the ANSI code page, every
// byte raised by CacheOffset; the byte 0xFF ends the file like its real end.

#include "core/catalogue/game_table.h"
#include "core/common/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

inline constexpr const char* kRouteFileName = "rlist.dat";
inline constexpr std::size_t kRouteKeyBytes = 7;
inline constexpr std::size_t kRouteFieldBytes = 16;  // one more than a dotted IPv4 text holds
// The largest route list read; the shipped one is a few kilobytes. A larger file is refused.
inline constexpr std::size_t kRouteFileCap = 4 * 1024 * 1024;

struct RouteEntry
{
    std::string destination;
    std::string mask;

    bool operator==(const RouteEntry&) const = default;
};

// The entries of the game whose route key (UTF-8, at most 7 ANSI bytes used) is `routeKey`, in
// file order, as the file stores them (nothing is checked here). The key is searched byte by
// byte as "KEY:" wherever it stands; an entry without its own "," takes the destination of the
// one before; a field not ended by ";" or "#" adds nothing.
std::vector<RouteEntry> GameRouteEntries(std::string_view storedFile, std::string_view routeKey);

// The entries of the game with that display name in the game table, from rlist.dat in the
// current directory; none for a game that is not in the table. Fails with the file's message
// when the file is no regular file, is larger than kRouteFileCap or cannot be read.
common::Result<std::vector<RouteEntry>> RoutesOfGame(
    const catalogue::GameList& games, std::string_view displayName,
    const std::filesystem::path& file = kRouteFileName);

// A range of the game that the routing table refused, with the system's reason.
struct RouteRefusal
{
    RouteEntry entry;
    std::string reason;

    bool operator==(const RouteRefusal&) const = default;
};

// What a change of a game's routes did: the ranges changed and those refused, in file order.
struct GameRouteChange
{
    std::vector<RouteEntry> changed;
    std::vector<RouteRefusal> refused;
};

// Adds the routes of the chosen game through the tunnel address (`gateway`), all in one batch;
// entries that are not dotted IPv4 texts are skipped. Fails only as RoutesOfGame does.
common::Result<GameRouteChange> AddGameRoutes(const catalogue::GameList& games,
                                              std::string_view displayName,
                                              std::string_view gateway,
                                              const std::filesystem::path& file = kRouteFileName);

// Removes them again, likewise: a range that is not in the table is refused ("No such process").
common::Result<GameRouteChange> RemoveGameRoutes(
    const catalogue::GameList& games, std::string_view displayName, std::string_view gateway,
    const std::filesystem::path& file = kRouteFileName);

}  // namespace ombrix::session
