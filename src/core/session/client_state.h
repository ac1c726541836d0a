#pragma once
// The client's process state, one object that start-up creates and hands to the windows, the
// workers and the command line: the server catalogue (shared with the catalogue workers, which
// may outlive a window), the lines' burst figures (shared the same way), the connected line's
// monitor, the game table, the line state and the login's values. Only the catalogue, the
// figures and the monitor are reached from worker threads, and they lock themselves; everything
// else belongs to the user-interface thread.

#include "core/catalogue/catalogue.h"
#include "core/catalogue/game_table.h"
#include "core/service/login_result.h"
#include "core/session/line_figures.h"
#include "core/session/line_monitor.h"
#include "core/session/line_state.h"

#include <memory>

namespace ombrix::session {

class ClientState
{
public:
    ClientState()
        : catalogue_(std::make_shared<catalogue::Catalogue>()),
          figures_(std::make_shared<LineFigures>()),
          monitor_(std::make_unique<LineMonitor>())
    {}
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    catalogue::Catalogue& Catalogue() const { return *catalogue_; }
    // For the workers: the catalogue stays alive as long as one of them runs.
    const std::shared_ptr<catalogue::Catalogue>& SharedCatalogue() const { return catalogue_; }
    // Loss and jitter by line name; a burst worker holds them as it holds the catalogue.
    LineFigures& Figures() const { return *figures_; }
    const std::shared_ptr<LineFigures>& SharedFigures() const { return figures_; }
    // The round trips of the connected line, kept here so that they outlive the windows.
    LineMonitor& Monitor() const { return *monitor_; }

    service::LoginResult login;
    LastLineRecord lastLine;
    LineChoice lineChoice = LineChoice::FromList;
    int chosenLine = 0;  // index into the catalogue's servers; -1 when none was resolved
    catalogue::GameList games;
    bool gamesLoaded = false;

private:
    std::shared_ptr<catalogue::Catalogue> catalogue_;
    std::shared_ptr<LineFigures> figures_;
    std::unique_ptr<LineMonitor> monitor_;
};

}  // namespace ombrix::session
