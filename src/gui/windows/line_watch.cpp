/*
 * Ties the monitor, the chart and the tray tip to the life of a connection. Between Start and Stop
 * a timer refreshes the tip from the monitor; Reconnecting holds those refreshes back until
 * Reconnected gives the monitor its new target.
 */
#include "gui/windows/line_watch.h"

#include "core/common/messages.h"
#include "core/session/monitor_texts.h"

namespace ombrix::windows {

LineWatch::LineWatch(QWidget& window, session::LineMonitor& monitor, CSystemTray& tray,
                     Gateway gateway)
    : QObject(nullptr),
      monitor_(monitor),
      tray_(tray),
      window_(&window),
      gateway_(gateway ? std::move(gateway) : session::ConnectionGateway)
{
    toolTipTimer_.setInterval(kToolTipRefresh);
    connect(&toolTipTimer_, &QTimer::timeout, this, &LineWatch::RefreshToolTip);
}

LineWatch::~LineWatch()
{
    // The chart refers to monitor_, so it goes with this object and does not wait for its parent
    // window. Before the first Start it is null, and deleting null does nothing.
    delete chart_.data();
}

void LineWatch::Start(const std::string& serverAddress)
{
    reconnecting_ = false;
    monitor_.Start(session::MonitorTarget(gateway_(), serverAddress));
    // Made at the first connection: the window's start does without it.
    if (!chart_ && window_) chart_ = new CLineChart(monitor_, window_);
    if (chart_) {
        chart_->show();
        chart_->raise();
    }
    RefreshToolTip();
    toolTipTimer_.start();
}

void LineWatch::Stop()
{
    reconnecting_ = false;
    toolTipTimer_.stop();
    monitor_.Stop();
    if (chart_) chart_->hide();
    // Set after the timer has stopped, so no later tick overwrites it.
    tray_.SetToolTipText(common::kTrayToolTip);
}

void LineWatch::Reconnecting()
{
    reconnecting_ = true;
}

void LineWatch::Reconnected(const std::string& serverAddress)
{
    // Cleared first, because RefreshToolTip returns early while it is set.
    reconnecting_ = false;
    monitor_.Follow(session::MonitorTarget(gateway_(), serverAddress));
    RefreshToolTip();
}

void LineWatch::RefreshToolTip()
{
    if (reconnecting_) return;
    tray_.SetToolTipText(session::TrayFiguresText(monitor_.Figures()));
}

}  // namespace ombrix::windows
