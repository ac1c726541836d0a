#pragma once
// The connected line watched while the connection is up: one echo request a period to the
// tunnel's far end, the answers kept as a round-trip series that outlives any window (the main
// window and the tray read it; hiding and showing the window loses nothing). A worker thread
// probes from Start until Stop; Stop returns once the worker has ended.

#include "core/net/round_trip_series.h"
#include "core/net/watch_probe.h"
#include "core/platform/stop_flag.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ombrix::session {

// Five minutes of one sample a second.
inline constexpr std::size_t kMonitorSamples = 300;
inline constexpr std::chrono::milliseconds kMonitorPeriod{1000};

// Where the echo requests go: the gateway NetworkManager reports for the tunnel, or, when it
// reports none, the line's server.
std::string MonitorTarget(std::string_view gateway, std::string_view serverAddress);
// The far end of the client's tunnel (net::kRasEntryName) as NetworkManager reports it: the
// gateway or the peer of the VPN's IPv4 set-up; empty when it reports neither or cannot be
// asked (the server the profile names is not it: that address is reached outside the tunnel).
std::string ConnectionGateway();

class LineMonitor
{
public:
    // One echo request to the address: its round trip in milliseconds, or nothing when lost.
    using Probe = std::function<std::optional<double>(const std::string& address)>;
    using Now = std::function<std::chrono::system_clock::time_point()>;
    // Told of every sample on the worker's thread, with the series it went into, under the
    // monitor's lock: it must not call the monitor.
    using SampleListener = std::function<void(const net::RoundTripSeries& series)>;

    // The default probe is one ICMP echo request a period with the line measurement's 250 ms
    // limit, over a socket that each watch opens once and keeps (net::WatchProbe); its answer
    // is read and kept at the next period's request, so the worker wakes once a period.
    explicit LineMonitor(Probe probe = {}, std::chrono::milliseconds period = kMonitorPeriod,
                         Now now = {});
    ~LineMonitor();
    LineMonitor(const LineMonitor&) = delete;
    LineMonitor& operator=(const LineMonitor&) = delete;

    // Replaces the probe, the period and the clock of the watches started from now on (tests
    // and showcases script the line with them); a running watch keeps those it started with.
    void Configure(Probe probe, std::chrono::milliseconds period = kMonitorPeriod, Now now = {});
    // The same with the default probe's echo requests over what `open` opens, on `clock`
    // (which must outlive the watches): each watch has a net::WatchProbe of its own.
    void ConfigureEcho(net::WatchProbe::OpenTransport open, net::ProbeClock& clock,
                       std::chrono::milliseconds period = kMonitorPeriod, Now now = {});

    // Starts watching `address` with an empty series; a running watch is stopped first.
    void Start(std::string address);
    void Stop();
    bool Running() const;
    // The same line came back on another connection (a reconnect): the running watch sends its
    // next requests to `address` and keeps the samples, the outage's losses included.
    void Follow(std::string address);
    // Replaces the listener (empty: none); once this returns, the one before is not called.
    void SetSampleListener(SampleListener listener);

    // Where the requests go; empty when no watch was started.
    std::string Address() const;

    // A copy of the samples, oldest first, and the figures of the newest `count`.
    net::RoundTripSeries Series() const;
    net::SeriesFigures Figures(std::size_t count = kMonitorSamples) const;

private:
    // One turn of a watch: the sample of this turn's request, or of the turn before's.
    using TurnProbe = std::function<net::WatchTurn(const std::string& address)>;

    void Run(const TurnProbe& probe, std::chrono::milliseconds period, const Now& now);

    // Makes the probe of a watch that starts.
    std::function<TurnProbe()> makeProbe_;
    std::chrono::milliseconds period_;
    Now now_;
    mutable std::mutex mutex_;
    // Raised by Stop: the worker waits on it between turns, without the lock.
    platform::StopFlag stop_;
    bool stopping_ = false;
    std::string address_;
    net::RoundTripSeries series_{kMonitorSamples};
    SampleListener listener_;
    std::thread worker_;
};

}  // namespace ombrix::session
