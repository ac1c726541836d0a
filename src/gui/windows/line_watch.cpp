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
{}

LineWatch::~LineWatch()
{
    // No text is handed over after this; one already queued goes with this object.
    monitor_.SetSampleListener({});
    delete chart_.data();
}

void LineWatch::ListenToSamples()
{
    // The worker's own: the samples counted and the text last handed over.
    struct Feed
    {
        std::size_t samples = 0;
        std::string shown;
    };
    auto feed = std::make_shared<Feed>();
    feed->shown = session::TrayFiguresText(monitor_.Figures());
    const std::uint64_t stamp = ++feedStamp_;
    monitor_.SetSampleListener([this, feed, stamp](const net::RoundTripSeries& series) {
        if (++feed->samples % kToolTipSamples != 0) return;
        std::string text = session::TrayFiguresText(series.Figures(session::kMonitorSamples));
        if (text == feed->shown) return;
        feed->shown = text;
        QMetaObject::invokeMethod(
            this,
            [this, stamp, text = std::move(text)] {
                // A text handed over before the feed ended or was begun again is stale.
                if (stamp == feedStamp_) ShowFigures(text);
            },
            Qt::QueuedConnection);
    });
}

void LineWatch::ShowFigures(const std::string& text)
{
    if (reconnecting_) return;
    tray_.SetToolTipText(text);
}

void LineWatch::Start(const std::string& serverAddress)
{
    reconnecting_ = false;
    monitor_.Start(session::MonitorTarget(gateway_(), serverAddress));
    // Made at the first connection: the window's start does without it.
    if (!chart_ && window_) chart_ = new LineChart(monitor_, window_);
    if (chart_) {
        chart_->SetPaused(!onScreen_);
        chart_->show();
        chart_->raise();
    }
    RefreshToolTip();
    ListenToSamples();
}

void LineWatch::Stop()
{
    reconnecting_ = false;
    monitor_.SetSampleListener({});
    ++feedStamp_;
    monitor_.Stop();
    if (chart_) chart_->hide();
    tray_.SetToolTipText(common::kTrayToolTip);
}

void LineWatch::Reconnecting()
{
    reconnecting_ = true;
}

void LineWatch::Reconnected(const std::string& serverAddress)
{
    reconnecting_ = false;
    monitor_.Follow(session::MonitorTarget(gateway_(), serverAddress));
    RefreshToolTip();
    ListenToSamples();
}

void LineWatch::SetOnScreen(bool onScreen)
{
    onScreen_ = onScreen;
    if (chart_) chart_->SetPaused(!onScreen);
}

void LineWatch::RefreshToolTip()
{
    ShowFigures(session::TrayFiguresText(monitor_.Figures()));
}

}  // namespace ombrix::windows
