/*
 * Runs one worker thread per watch, which probes the address once a period and adds the samples to
 * a series that readers copy under the mutex. The Configure methods store a factory, and Start
 * calls it so that each watch has a probe of its own. The worker reads the address afresh every
 * turn, which is how Follow redirects a running watch. Stop marks the end under the lock, wakes
 * the worker and joins it.
 */
#include "core/session/line_monitor.h"

#include "core/net/dialer.h"
#include "core/platform/ras.h"

namespace ombrix::session {

std::string MonitorTarget(std::string_view gateway, std::string_view serverAddress)
{
    return std::string(gateway.empty() ? serverAddress : gateway);
}

std::string ConnectionGateway()
{
    const auto found = platform::RasFindConnection(net::kRasEntryName);
    if (!found) return {};
    return found->tunnelPeer;
}

namespace {

std::chrono::system_clock::time_point SystemNow()
{
    return std::chrono::system_clock::now();
}

// A probe of its own for every watch: its socket lives from the watch's first request to its
// end.
auto EchoProbes(net::WatchProbe::OpenTransport open, net::ProbeClock& clock)
{
    return [open = std::move(open), &clock] {
        // The shared pointer keeps the callable copyable, as std::function requires, and its
        // copies all work on this one probe.
        auto probe = std::make_shared<net::WatchProbe>(open, clock);
        return [probe](const std::string& address) { return probe->Turn(address); };
    };
}

}  // namespace

LineMonitor::LineMonitor(Probe probe, std::chrono::milliseconds period, Now now)
{
    Configure(std::move(probe), period, std::move(now));
}

LineMonitor::~LineMonitor()
{
    Stop();
}

void LineMonitor::Configure(Probe probe, std::chrono::milliseconds period, Now now)
{
    // Handled before the lock is taken, because ConfigureEcho locks the same non-recursive mutex.
    if (!probe) {
        ConfigureEcho({}, net::SteadyProbeClock(), period, std::move(now));
        return;
    }
    std::lock_guard lock(mutex_);
    // A given probe waits for its answer: each turn gives its own request's sample.
    makeProbe_ = [probe = std::move(probe)] {
        return [probe](const std::string& address) {
            return net::WatchTurn{net::WatchTurn::Of::ThisTurn, probe(address)};
        };
    };
    period_ = period;
    now_ = now ? std::move(now) : SystemNow;
}

void LineMonitor::ConfigureEcho(net::WatchProbe::OpenTransport open, net::ProbeClock& clock,
                                std::chrono::milliseconds period, Now now)
{
    std::lock_guard lock(mutex_);
    makeProbe_ = EchoProbes(std::move(open), clock);
    period_ = period;
    now_ = now ? std::move(now) : SystemNow;
}

void LineMonitor::Start(std::string address)
{
    // Stop locks the mutex itself, so it comes before the lock; it also leaves worker_ joined,
    // since assigning to a joinable std::thread ends the program.
    Stop();
    std::lock_guard lock(mutex_);
    series_.Clear();
    stopping_ = false;
    stop_.Lower();  // no worker runs here
    address_ = std::move(address);
    worker_ = std::thread(
        [this, probe = makeProbe_(), period = period_, now = now_] { Run(probe, period, now); });
}

void LineMonitor::Stop()
{
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) return;
        stopping_ = true;
    }
    stop_.Raise();
    // Joined without the mutex: the worker locks it in Address() and again after each probe, so
    // holding it here would deadlock.
    worker_.join();
}

bool LineMonitor::Running() const
{
    std::lock_guard lock(mutex_);
    return worker_.joinable() && !stopping_;
}

void LineMonitor::Follow(std::string address)
{
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

void LineMonitor::SetSampleListener(SampleListener listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::string LineMonitor::Address() const
{
    std::lock_guard lock(mutex_);
    return address_;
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

void LineMonitor::Run(const TurnProbe& probe, std::chrono::milliseconds period, const Now& now)
{
    auto next = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point turnBefore{};
    while (true) {
        const auto when = now();
        const net::WatchTurn turn = probe(Address());
        std::unique_lock lock(mutex_);
        // Checked after the probe, so an answer that arrives once Stop has begun is dropped.
        if (stopping_) return;
        if (turn.of != net::WatchTurn::Of::Nothing) {
            // A sample carries the time its request was sent: with turns at 10:00:04 and 10:00:05,
            // an answer of the turn before, collected in the second, is stored under 10:00:04.
            series_.Add(
                {turn.of == net::WatchTurn::Of::ThisTurn ? when : turnBefore, turn.roundTrip});
            if (listener_) listener_(series_);
        }
        lock.unlock();
        turnBefore = when;
        // Counted from the planned time, not from now, so the probe's own time causes no drift:
        // after a 200 ms probe in a 1000 ms period the wait is 800 ms.
        next += period;
        // One call a turn: the wait ends at the next turn's time, or at once when stopped.
        if (stop_.WaitUntil(next)) return;
    }
}

}  // namespace ombrix::session
