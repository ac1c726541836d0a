/*
 * Finds a game's record in the stored route list, decodes its ranges and has them added to or
 * removed from the routing table in one batch. GameRouteEntries does the parsing on bytes alone,
 * and RoutesOfGame puts the game lookup and the file read in front of it. AddGameRoutes and
 * RemoveGameRoutes share ChangeGameRoutes, which differs between them only by its flag and sorts
 * the outcome into changed and refused ranges.
 */
#include "core/session/route_list.h"

#include "core/catalogue/data_scramble.h"
#include "core/catalogue/game_table.h"
#include "core/common/trace.h"
#include "core/net/route_helper.h"
#include "core/platform/regular_file.h"
#include "core/text/text_codec.h"

namespace ombrix::session {
namespace {

constexpr unsigned char kEndOfFile = 0xFF;

}  // namespace

std::vector<RouteEntry> GameRouteEntries(std::string_view stored, std::string_view routeKey)
{
    std::vector<RouteEntry> entries;
    std::string key = platform::Utf8ToAnsi(routeKey);
    // Cut before the colon is added, so a longer key still ends in one: "ABCDEFGHIJ" is searched
    // as "ABCDEFG:". The key is then scrambled like the file, which lets the search compare stored
    // bytes without decoding them.
    if (key.size() > kRouteKeyBytes) key.resize(kRouteKeyBytes);
    key = catalogue::ScrambleWithOffset(key + ":");

    std::size_t pos = 0;
    std::size_t matched = 0;
    for (; pos < stored.size() && matched < key.size(); ++pos) {
        // The cast is needed where char is signed: a stored 0xFF would read as -1 and never equal
        // 255.
        if (static_cast<unsigned char>(stored[pos]) == kEndOfFile) return entries;
        // A mismatch starts the count again without comparing that byte with the first one.
        matched = stored[pos] == key[matched] ? matched + 1 : 0;
    }
    // The search ended without the whole key. Otherwise pos already stands on the first byte after
    // the colon.
    if (matched < key.size()) return entries;

    std::string field;
    std::string destination;
    for (; pos < stored.size(); ++pos) {
        if (static_cast<unsigned char>(stored[pos]) == kEndOfFile) break;
        const char c =
            static_cast<char>(static_cast<unsigned char>(stored[pos]) - catalogue::kCacheOffset);
        if (c == ',') {
            destination = field;
            field.clear();
        } else if (c == ';' || c == '#') {
            entries.push_back({destination, field});
            field.clear();
            if (c == '#') break;
        } else if (field.size() < kRouteFieldBytes) {
            // Bytes past the sixteenth are dropped, yet an overlong text stays too long to pass
            // for an address: "192.168.100.1001" keeps its 16 characters, while a cut at 15 would
            // turn it into 192.168.100.100.
            field.push_back(c);
        }
    }
    return entries;
}

common::Result<std::vector<RouteEntry>> RoutesOfGame(const catalogue::GameList& games,
                                                     std::string_view displayName,
                                                     const std::filesystem::path& file)
{
    const catalogue::GameEntry* game = catalogue::FindGame(games, displayName);
    const platform::FileBytes stored = platform::ReadRegularFile(file, kRouteFileCap);
    // Tested before the game, so an unreadable file is reported even when the game is not in the
    // table.
    if (!stored) return common::Failure(common::kRouteFileMessage);
    if (!game) return std::vector<RouteEntry>{};
    return GameRouteEntries(stored.bytes, game->routeKey);
}

namespace {

common::Result<GameRouteChange> ChangeGameRoutes(bool add, const catalogue::GameList& games,
                                                 std::string_view displayName,
                                                 std::string_view gateway,
                                                 const std::filesystem::path& file)
{
    auto entries = RoutesOfGame(games, displayName, file);
    if (!entries) return entries.failure();
    std::vector<RouteEntry> taken;
    std::vector<net::RouteRequest> requests;
    for (const RouteEntry& entry : *entries) {
        auto request = net::MakeRouteRequest(entry.destination, entry.mask, gateway);
        // Skipped entries go into neither list, which keeps taken and requests in step: index i
        // means the same range in both and in the reasons below.
        if (!request) continue;
        taken.push_back(entry);
        requests.push_back(std::move(*request));
    }
    const std::vector<std::string> reasons = net::ChangeRoutes(add, requests);
    GameRouteChange change;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // An empty reason means the range was changed. One refusal does not stop the loop, so a
        // result can hold both kinds.
        if (reasons[i].empty())
            change.changed.push_back(std::move(taken[i]));
        else {
            if (common::TraceEnabled())
                common::Trace(std::string(add ? "route add " : "route del ") +
                              requests[i].destination + "/" +
                              std::to_string(requests[i].prefixLength) + " via " +
                              requests[i].gateway + ": " + reasons[i] + "\n");
            change.refused.push_back({std::move(taken[i]), reasons[i]});
        }
    }
    return change;
}

}  // namespace

common::Result<GameRouteChange> AddGameRoutes(const catalogue::GameList& games,
                                              std::string_view displayName,
                                              std::string_view gateway,
                                              const std::filesystem::path& file)
{
    return ChangeGameRoutes(true, games, displayName, gateway, file);
}

common::Result<GameRouteChange> RemoveGameRoutes(const catalogue::GameList& games,
                                                 std::string_view displayName,
                                                 std::string_view gateway,
                                                 const std::filesystem::path& file)
{
    return ChangeGameRoutes(false, games, displayName, gateway, file);
}

}  // namespace ombrix::session
