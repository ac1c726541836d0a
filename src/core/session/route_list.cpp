/*
 * Finds a game's routes in the stored list and passes them on to be added. AddGameRoutes gets them
 * through RoutesOfGame, which looks up the game's key, reads the file and leaves the scan to
 * GameRouteEntries. That scan uses one position for two loops: the first stops right behind the
 * key's colon, and the second reads fields from there.
 */
#include "core/session/route_list.h"

#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/net/route_helper.h"
#include "core/platform/regular_file.h"
#include "core/platform/text_codec.h"

namespace ombrix::session {
namespace {

constexpr unsigned char kEndOfFile = 0xFF;

}  // namespace

std::vector<RouteEntry> GameRouteEntries(std::string_view stored, std::string_view routeKey)
{
    std::vector<RouteEntry> entries;
    std::string key = platform::Utf8ToAnsi(routeKey);
    // Cut before the colon is added, so a long key still ends in one: "ABCDEFGHI" is searched as
    // "ABCDEFG:".
    if (key.size() > kRouteKeyBytes) key.resize(kRouteKeyBytes);
    // Scrambling the key once lets the search compare stored bytes as they are.
    key = catalog::ScrambleWithOffset(key + ":");

    std::size_t pos = 0;
    std::size_t matched = 0;
    for (; pos < stored.size() && matched < key.size(); ++pos) {
        if (static_cast<unsigned char>(stored[pos]) == kEndOfFile) return entries;
        // A mismatch starts the count again without comparing that byte with the first one.
        matched = stored[pos] == key[matched] ? matched + 1 : 0;
    }
    if (matched < key.size()) return entries;

    std::string field;
    std::string destination;
    for (; pos < stored.size(); ++pos) {
        if (static_cast<unsigned char>(stored[pos]) == kEndOfFile) break;
        const char c =
            static_cast<char>(static_cast<unsigned char>(stored[pos]) - catalog::kCacheOffset);
        if (c == ',') {
            destination = field;
            field.clear();
        } else if (c == ';' || c == '#') {
            // The destination is kept after an entry: "D,M1;M2#" yields {D, M1} and {D, M2}.
            entries.push_back({destination, field});
            field.clear();
            if (c == '#') break;
        } else if (field.size() < kRouteFieldBytes) {
            field.push_back(c);
        }
    }
    return entries;
}

common::Result<std::vector<RouteEntry>> RoutesOfGame(const catalog::GameList& games,
                                                     std::string_view displayName,
                                                     const std::filesystem::path& file)
{
    const catalog::GameEntry* game = catalog::FindGame(games, displayName);
    const platform::FileBytes stored = platform::ReadRegularFile(file, kRouteFileCap);
    // Tested before the game, so a file that cannot be read is reported even for a game the table
    // lacks.
    if (!stored) return common::Failure(common::kRouteFileMessage);
    if (!game) return std::vector<RouteEntry>{};
    return GameRouteEntries(stored.bytes, game->routeKey);
}

common::Result<std::vector<RouteEntry>> AddGameRoutes(const catalog::GameList& games,
                                                      std::string_view displayName,
                                                      std::string_view gateway,
                                                      const std::filesystem::path& file)
{
    auto entries = RoutesOfGame(games, displayName, file);
    if (!entries) return entries;
    std::vector<RouteEntry> added;
    for (const RouteEntry& entry : *entries) {
        // The request made here serves only as a check of the texts; AddRoute is given the texts
        // themselves.
        if (!net::MakeRouteRequest(entry.destination, entry.mask, gateway)) continue;
        net::AddRoute(entry.destination, entry.mask, gateway);
        added.push_back(entry);
    }
    return added;
}

}  // namespace ombrix::session
