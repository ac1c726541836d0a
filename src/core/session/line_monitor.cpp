#include "core/session/line_monitor.h"

#include "core/net/burst_ping.h"

namespace ombrix::session {

std::string MonitorTarget(std::string_view gateway, std::string_view serverAddress)
{
    return std::string(gateway.empty() ? serverAddress : gateway);
}

namespace {

std::optional<double> OneEchoRequest(const std::string& address)
{
    const auto figures = net::PingHostsBurst({address}, {1, std::chrono::milliseconds(0)});
    if (!figures.front()) return std::nullopt;
    return figures.front()->minimum;
}

}  // namespace

LineMonitor::LineMonitor(Probe probe, std::chrono::milliseconds period, Now now)
    : probe_(probe ? std::move(probe) : OneEchoRequest),
      period_(period),
      now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); })
{}

LineMonitor::~LineMonitor()
{
    Stop();
}

void LineMonitor::Start(std::string address)
{
    Stop();
    std::lock_guard lock(mutex_);
    series_.Clear();
    stopping_ = false;
    worker_ = std::thread([this, address = std::move(address)] { Run(address); });
}

void LineMonitor::Stop()
{
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

bool LineMonitor::Running() const
{
    std::lock_guard lock(mutex_);
    return worker_.joinable() && !stopping_;
}

net::RoundTripSeries LineMonitor::Series() const
{
    std::lock_guard lock(mutex_);
    return series_;
}

net::SeriesFigures LineMonitor::Figures(std::size_t count) const
{
    std::lock_guard lock(mutex_);
    return series_.Figures(count);
}

void LineMonitor::Run(std::string address)
{
    auto next = std::chrono::steady_clock::now();
    while (true) {
        const auto when = now_();
        const std::optional<double> roundTrip = probe_(address);
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        series_.Add({when, roundTrip});
        next += period_;
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
}

}  // namespace ombrix::session
