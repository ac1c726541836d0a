#include "core/catalogue/game_table.h"

#include "core/catalogue/data_scramble.h"
#include "core/common/text.h"
#include "core/platform/regular_file.h"
#include "core/platform/text_collation.h"
#include "core/text/text_codec.h"

#include <algorithm>

namespace ombrix::catalogue {
namespace {

// Upper-cases the Latin letters a-z only.
std::string FoldAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

GameList ParseGameText(std::string_view plain)
{
    GameList games;
    GameEntry current;
    bool started = false;  // the current game has at least one stored field
    std::size_t position = 0;
    std::string buffer;
    bool afterSeparator = false;

    auto closeField = [&]() {
        const std::string text = platform::AnsiToUtf8(buffer);
        switch (position) {
            case 0:
                current.shortName = common::TruncatedToUtf16Units(text, kShortNameUnits);
                break;
            case 1:
                current.displayName = common::TruncatedToUtf16Units(text, kDisplayNameUnits);
                break;
            case 3:
                current.routeKey = common::TruncatedToUtf16Units(text, kRouteKeyUnits);
                break;
            default:
                break;
        }
        started = true;
        buffer.clear();
        if (++position == 4) {
            games.push_back(std::move(current));
            current = GameEntry{};
            started = false;
            position = 0;
        }
    };

    for (char c : plain) {
        if (games.size() == kMaxGames) break;
        if (c == ',') {
            afterSeparator = true;
            continue;
        }
        if (afterSeparator) {
            closeField();
            afterSeparator = false;
            if (games.size() == kMaxGames) break;
        }
        if (buffer.size() < kGameFieldBytes) buffer.push_back(c);
    }
    // The last field counts when a comma followed it.
    if (afterSeparator && games.size() < kMaxGames) closeField();
    if (started && games.size() < kMaxGames) games.push_back(std::move(current));

    // Readers stop at the first game without a short name.
    const auto end = std::find_if(games.begin(), games.end(),
                                  [](const GameEntry& g) { return g.shortName.empty(); });
    games.erase(end, games.end());
    return games;
}

common::Result<GameList> LoadGameFile(const common::Message& failureMessage,
                                      const std::filesystem::path& file)
{
    const platform::FileBytes read =
        platform::ReadRegularFile(file, kGameFileCap, platform::OverCap::TakePrefix);
    if (!read) return common::Failure(failureMessage);
    return ParseGameText(XorWithKey(read.bytes));
}

std::vector<std::string> SearchGames(const GameList& games, std::string_view searchText)
{
    const std::string key = FoldAscii(searchText);
    std::vector<std::string> found;
    if (key.empty()) return found;
    for (const GameEntry& game : games) {
        if (game.shortName.starts_with(key)) found.push_back(game.displayName);
        if (game.displayName.starts_with(key)) found.push_back(game.displayName);
    }
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return platform::CollatesBefore(a, b);
    });
    return found;
}

const GameEntry* FindGame(const GameList& games, std::string_view displayName)
{
    for (const GameEntry& game : games)
        if (game.displayName == displayName) return &game;
    return nullptr;
}

}  // namespace ombrix::catalogue
