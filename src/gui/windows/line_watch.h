#pragma once
// What the main window shows of the connected line: from a successful connect until the
// disconnect, the client state's monitor watches the line, the chart covers the engine card and
// the tray's tooltip carries the figures (every 5 s). The samples stay with the monitor.

#include "core/session/line_monitor.h"
#include "gui/windows/line_chart.h"
#include "gui/windows/system_tray.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace ombrix::windows {

inline constexpr std::chrono::seconds kToolTipRefresh{5};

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

    // Null until the first Start.
    CLineChart* Chart() const { return chart_; }
    // Writes the figures into the tray's tooltip (the timer does it every kToolTipRefresh).
    void RefreshToolTip();

private:
    session::LineMonitor& monitor_;
    CSystemTray& tray_;
    QPointer<QWidget> window_;
    Gateway gateway_;
    QPointer<CLineChart> chart_;
    QTimer toolTipTimer_;
    bool reconnecting_ = false;
};

}  // namespace ombrix::windows
