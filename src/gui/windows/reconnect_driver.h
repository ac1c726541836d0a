#pragma once
// ReconnectDriver runs the connection keeper for the main window: it watches the connection
// the window brought up, hands the watch's events to the user-interface thread, keeps the
// keeper's timer in a QTimer and dials the same line again on a worker of its own, whose report
// comes back to that thread, so that the window and the tray menu stay live during a redial.
// The window is told through callbacks what to show; the driver never hangs up on the user's
// behalf.

#include "core/common/result.h"
#include "core/net/dialer.h"
#include "core/platform/connection_watch.h"
#include "core/session/client_state.h"
#include "core/session/connect_step.h"
#include "core/session/connection_keeper.h"
#include "gui/windows/dial_worker.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::windows {

struct ReconnectOptions
{
    using WatchFactory =
        std::function<platform::RasResult<std::unique_ptr<platform::ConnectionWatch>>(
            const platform::RasConnection&, platform::ConnectionWatch::OnEvent)>;
    // How the connection is watched; empty: platform::WatchConnection.
    WatchFactory watch;
    // The plan's waits pass this many times faster (tests).
    double timeSpeed = 1.0;
};

class ReconnectDriver final : public QObject, private session::KeeperHost
{
    Q_OBJECT
public:
    // What the window shows; each is called on the user-interface thread.
    struct Window
    {
        std::function<void(std::string_view)> setStatus;
        std::function<void(std::string_view)> setToolTip;
        std::function<void(std::string_view)> showBalloon;
        // The connection dropped and tries follow; the line at `serverAddress` is up again.
        std::function<void()> reconnecting;
        std::function<void(const std::string& serverAddress)> reconnected;
        // No try is left: the window goes to its disconnected state and shows `failure` (the
        // last try's message box; none when reconnecting is off).
        std::function<void(const std::optional<common::Failure>& failure)> gaveUp;
    };

    ReconnectDriver(session::ClientState& state, net::CRasTunrel& dialer, ReconnectOptions options,
                    Window window, QObject* parent = nullptr);
    ~ReconnectDriver() override;

    // The window's connect is up: watch it and keep it.
    void Start(const session::ConnectChoice& choice, const session::ConnectReport& first);
    // The user ends the connection (the caller hangs up next): no further try, and the watch
    // knows the coming end was asked for. A redial under way is cancelled and waited for.
    void Stop();

    bool Reconnecting() const;
    // A redial's worker is under way.
    bool Redialling() const { return redial_.Running(); }
    const session::ConnectionKeeper& Keeper() const { return keeper_; }

private:
    void Redial(int attempt) override;
    void HangUp(HangUpKind kind) override;
    void ReadyForSleep() override;
    void ScheduleTimer(std::chrono::steady_clock::time_point due) override;
    void CancelTimer() override;
    void Report(const session::KeeperEvent& event) override;

    std::chrono::steady_clock::time_point Now() const;
    void ShowTry(int attempt);
    void OnRedialed(const session::ConnectReport& report);

    session::ClientState& state_;
    net::CRasTunrel& dialer_;
    ReconnectOptions options_;
    Window window_;
    session::ConnectionKeeper keeper_;
    std::unique_ptr<platform::ConnectionWatch> watch_;
    unsigned generation_ = 0;  // events of an earlier watch that are still queued are dropped
    session::ConnectChoice choice_;
    session::ConnectReport first_;
    std::optional<common::Failure> lastFailure_;
    QTimer timer_;
    std::chrono::steady_clock::time_point due_;
    std::chrono::steady_clock::time_point origin_;  // where the sped-up clock starts
    // Last: it is cancelled and waited for before the members its dial reads go.
    DialWorker redial_;
};

}  // namespace ombrix::windows
