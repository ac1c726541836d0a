/*
 * Fills the client state from the files of the last run and the game table, and hands back what
 * the window shows or why a load failed.
 */
#include "core/session/startup.h"

#include "core/common/messages.h"

namespace ombrix::session {

UserChoices RestoreUserChoices(ClientState& state, int serviceTier,
                               const std::filesystem::path& file)
{
    UserChoices choices;
    const auto data = ReadUserFile(file);
    if (!data) {
        if (serviceTier == service::kGameTier) choices.failure = common::kChooseGameMessage;
        return choices;
    }
    choices.fileRead = true;
    choices.games = data->games;
    state.lastLine = {data->lastLineAddress, data->lastLineName};
    if (!data->lastLineRead) return choices;
    // A nameless last line leaves the box disabled on the placeholder and lineChoice as it was;
    // only a named one selects FromLast.
    if (data->lastLineName.empty()) {
        choices.lineEntry = common::kDetectingLinesText;
        return choices;
    }
    choices.lineEntry = data->lastLineName;
    choices.lineBoxEnabled = true;
    state.lineChoice = LineChoice::FromLast;
    return choices;
}

common::Status LoadGames(ClientState& state, const common::Message& failureMessage,
                         const std::filesystem::path& file)
{
    // After a failed load state.games still holds the earlier table, so this flag alone tells the
    // difference.
    state.gamesLoaded = false;
    auto games = catalogue::LoadGameFile(failureMessage, file);
    if (!games) return games.failure();
    state.games = std::move(*games);
    state.gamesLoaded = true;
    return {};
}

}  // namespace ombrix::session
