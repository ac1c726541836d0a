#pragma once
// The main window's start, without the window: user.dat gives the games of the last run and the
// last line (and with it how the next connection takes its line), glist.dat the game table. The
// desktop client's main window and `ombrix-cli connect` both start this way.

#include "core/common/result.h"
#include "core/session/client_state.h"
#include "core/session/user_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::session {

// What the window shows after reading user.dat.
struct UserChoices
{
    bool fileRead = false;
    std::vector<std::string> games;  // the game box's entries, in the file's order
    // The line box's one entry: the last line's name, or the placeholder while the lines are
    // measured; empty when the file held no last line at all.
    std::string lineEntry;
    bool lineBoxEnabled = false;
    // Shown when the game tier has no user.dat.
    std::optional<common::Failure> failure;
};

// Reads user.dat into the state's last line; a last line with a name makes the next connection
// take it (LineChoice::FromLast). Without the file nothing changes.
UserChoices RestoreUserChoices(ClientState& state, int serviceTier,
                               const std::filesystem::path& file = kUserFileName);

// Loads the game table into the state (cleared first, so a failed load leaves it unloaded).
common::Status LoadGames(ClientState& state, const common::Message& failureMessage,
                         const std::filesystem::path& file = catalogue::kGameFileName);

}  // namespace ombrix::session
