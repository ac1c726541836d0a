#pragma once
// What the main window shows of the connected line: from a successful connect until the
// disconnect, the client state's monitor watches the line, the chart covers the engine card and
// the tray's tooltip carries the figures (every 5 s). The samples stay with the monitor.
// The tooltip's figures are made on the monitor's thread at every fifth sample, in the wake-up
// the sample has anyway; only a text that changed wakes the user-interface thread.

#include "core/session/line_monitor.h"
#include "gui/windows/line_chart.h"
#include "gui/windows/system_tray.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ombrix::windows {

inline constexpr std::chrono::seconds kToolTipRefresh{5};
// The tooltip's pace in the monitor's samples: five seconds at one a second.
inline constexpr std::size_t kToolTipSamples = 5;

class LineWatch : public QObject
{
    Q_OBJECT
public:
    // The gateway of the connection that is up; empty: session::ConnectionGateway.
    using Gateway = std::function<std::string()>;

    // The chart becomes a child of `window` at the first Start, until this object goes. The
    // monitor is not stopped then: the connection, and its figures, may outlive the window.
    LineWatch(QWidget& window, session::LineMonitor& monitor, CSystemTray& tray,
              Gateway gateway = {});
    ~LineWatch() override;

    // The connection to the line at `serverAddress` is up: the monitor watches the tunnel's
    // gateway (or the server when there is none), the chart shows.
    void Start(const std::string& serverAddress);
    // The connection is down: the monitor stops, the chart hides, the tooltip is plain again.
    void Stop();
    // The connection dropped and is being dialled again: the monitor goes on (its losses show
    // the outage) and the tooltip is left to the reconnect's own text.
    void Reconnecting();
    // The same line is up again: the monitor follows the new connection's far end and the
    // tooltip carries the figures again.
    void Reconnected(const std::string& serverAddress);

    // The window came on screen or left it (minimised, or hidden in the tray): the chart reads
    // the monitor only while it is on screen.
    void SetOnScreen(bool onScreen);

    // Null until the first Start.
    LineChart* Chart() const { return chart_; }
    // Writes the figures into the tray's tooltip (the monitor's samples have it done every
    // kToolTipSamples).
    void RefreshToolTip();

private:
    // The monitor's thread hands the tooltip's text over from now on.
    void ListenToSamples();
    void ShowFigures(const std::string& text);

    session::LineMonitor& monitor_;
    CSystemTray& tray_;
    QPointer<QWidget> window_;
    Gateway gateway_;
    QPointer<LineChart> chart_;
    bool reconnecting_ = false;
    bool onScreen_ = true;
    // Which feed of the monitor's thread the texts it hands over belong to.
    std::uint64_t feedStamp_ = 0;
};

}  // namespace ombrix::windows
