#pragma once
// The game catalogue: up to 2000 games (short name, display name, route key) loaded from the
// scrambled file glist.dat. The text is one stream of comma-separated fields (runs of commas
// count as one separator); every four fields make one game, the third of which is not used.

#include "core/common/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::catalogue {

inline constexpr const char* kGameFileName = "glist.dat";
inline constexpr std::size_t kMaxGames = 2000;
inline constexpr std::size_t kGameFieldBytes = 199;
inline constexpr std::size_t kShortNameUnits = 19;
inline constexpr std::size_t kDisplayNameUnits = 149;
inline constexpr std::size_t kRouteKeyUnits = 9;
// Bytes of glist.dat read: far more than 2000 games take; what lies beyond is never read.
inline constexpr std::size_t kGameFileCap = 16 * 1024 * 1024;

struct GameEntry
{
    std::string shortName;
    std::string displayName;
    std::string routeKey;

    bool operator==(const GameEntry&) const = default;
};

using GameList = std::vector<GameEntry>;

// The games of the unscrambled text (ANSI code page). A field counts only when a comma follows
// it; the table ends at the first game without a short name.
GameList ParseGameText(std::string_view plain);

// Loads glist.dat from the current directory (its first kGameFileCap bytes). When it is no
// regular file or cannot be read, the failure carries `failureMessage` (the main window and the
// game list word it differently).
common::Result<GameList> LoadGameFile(const common::Message& failureMessage,
                                      const std::filesystem::path& file = kGameFileName);

// The game list's search: the text upper-cased (a-z only) and matched as a prefix of each short
// name and of each display name; every match adds the display name, so a game can appear twice.
// Sorted in the collation order of platform/text_collation.h, the order of the game list's box.
std::vector<std::string> SearchGames(const GameList& games, std::string_view searchText);

// The first game whose display name is exactly `displayName`.
const GameEntry* FindGame(const GameList& games, std::string_view displayName);

}  // namespace ombrix::catalogue
