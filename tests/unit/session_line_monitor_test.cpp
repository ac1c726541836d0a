#include "core/session/line_monitor.h"

#include "net_scripted_network.h"
#include "support/scripted_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrix::session {
namespace {

using namespace std::chrono_literals;

TEST(MonitorTarget, TheGatewayWhenReportedOtherwiseTheServer)
{
    EXPECT_EQ(MonitorTarget("10.8.0.1", "203.0.113.5"), "10.8.0.1");
    EXPECT_EQ(MonitorTarget("", "203.0.113.5"), "203.0.113.5");
}

// A probe that answers 10, 20, lost, 10, 20, lost, ... and records where it was sent.
class ScriptedProbe
{
public:
    std::optional<double> operator()(const std::string& address)
    {
        {
            std::lock_guard lock(mutex_);
            addresses_.push_back(address);
        }
        const int n = calls_++;
        if (n % 3 == 2) return std::nullopt;
        return 10.0 * (n % 3 + 1);
    }
    int calls() const { return calls_; }
    std::vector<std::string> addresses() const
    {
        std::lock_guard lock(mutex_);
        return addresses_;
    }

private:
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> addresses_;
};

// Waits (bounded) until the monitor holds `count` samples.
bool WaitForSamples(const LineMonitor& monitor, std::size_t count)
{
    for (int i = 0; i < 10000; ++i) {
        if (monitor.Series().Samples().size() >= count) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(LineMonitor, SamplesGoIntoTheSeriesUntilStopped)
{
    ScriptedProbe probe;
    LineMonitor monitor([&probe](const std::string& a) { return probe(a); }, 1ms);
    EXPECT_FALSE(monitor.Running());
    monitor.Start("10.8.0.1");
    EXPECT_TRUE(monitor.Running());
    ASSERT_TRUE(WaitForSamples(monitor, 6));
    monitor.Stop();
    EXPECT_FALSE(monitor.Running());
    const net::RoundTripSeries series = monitor.Series();
    // Kept after the stop (the window may still show them).
    EXPECT_GE(series.Samples().size(), 6u);
    EXPECT_EQ(series.Samples()[0].milliseconds, 10.0);
    EXPECT_EQ(series.Samples()[1].milliseconds, 20.0);
    EXPECT_EQ(series.Samples()[2].milliseconds, std::nullopt);
    const net::SeriesFigures first = series.Figures(series.Samples().size());
    EXPECT_GT(first.LossPercent(), 0.0);
    for (const std::string& address : probe.addresses()) EXPECT_EQ(address, "10.8.0.1");
}

TEST(LineMonitor, StartingAgainBeginsAnEmptySeriesForTheNewAddress)
{
    ScriptedProbe probe;
    LineMonitor monitor([&probe](const std::string& a) { return probe(a); }, 1ms);
    monitor.Start("10.8.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 3));
    monitor.Start("10.9.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 1));
    monitor.Stop();
    const auto addresses = probe.addresses();
    EXPECT_EQ(addresses.back(), "10.9.0.1");
    // Every sample of the new series came from the new address: no more than its probes.
    const std::size_t newProbes = static_cast<std::size_t>(
        std::count(addresses.begin(), addresses.end(), std::string("10.9.0.1")));
    EXPECT_LE(monitor.Series().Samples().size(), newProbes);
}

TEST(LineMonitor, FollowingAReconnectKeepsTheSamplesAndProbesTheNewAddress)
{
    ScriptedProbe probe;
    LineMonitor monitor([&probe](const std::string& a) { return probe(a); }, 1ms);
    monitor.Start("10.8.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 3));
    const std::size_t before = monitor.Series().Samples().size();
    monitor.Follow("10.9.0.1");
    EXPECT_EQ(monitor.Address(), "10.9.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, before + 3));
    monitor.Stop();
    const auto addresses = probe.addresses();
    EXPECT_EQ(addresses.front(), "10.8.0.1");
    EXPECT_EQ(addresses.back(), "10.9.0.1");
    // Once the new address is probed the old one never is again.
    const auto firstNew = std::find(addresses.begin(), addresses.end(), "10.9.0.1");
    EXPECT_EQ(std::find(firstNew, addresses.end(), "10.8.0.1"), addresses.end());
    EXPECT_GE(monitor.Series().Samples().size(), before + 3);
}

TEST(LineMonitor, TheSeriesKeepsFiveMinutesOfSamples)
{
    std::atomic<int> calls{0};
    LineMonitor monitor(
        [&calls](const std::string&) -> std::optional<double> {
            ++calls;
            return 5.0;
        },
        0ms);
    monitor.Start("10.8.0.1");
    for (int i = 0; i < 10000 && calls < static_cast<int>(kMonitorSamples) + 20; ++i)
        std::this_thread::sleep_for(1ms);
    monitor.Stop();
    ASSERT_GE(calls, static_cast<int>(kMonitorSamples) + 20);
    EXPECT_EQ(monitor.Series().Samples().size(), kMonitorSamples);
}

// A configured probe and clock serve the watches started after it; the running one keeps its
// own until it is started again.
TEST(LineMonitor, ConfigureTakesEffectAtTheNextStart)
{
    ScriptedProbe first;
    LineMonitor monitor([&first](const std::string& a) { return first(a); }, 1ms);
    monitor.Start("10.8.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 2));
    auto line = std::make_shared<test::ScriptedLine>(test::TenRequestPattern());
    test::ScriptMonitor(monitor, line, 1ms);
    // Two more samples: the second of them asked after the configuration, still of the first.
    const int before = first.calls();
    const std::size_t had = monitor.Series().Samples().size();
    ASSERT_TRUE(WaitForSamples(monitor, had + 2));
    EXPECT_GT(first.calls(), before);
    EXPECT_TRUE(line->Addresses().empty());

    monitor.Start("10.9.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 20));
    monitor.Stop();
    const net::RoundTripSeries series = monitor.Series();
    // The scripted clock: one second between samples, whatever the period.
    EXPECT_EQ(series.Samples()[1].when - series.Samples()[0].when, std::chrono::seconds(1));
    EXPECT_EQ(series.Samples()[0].milliseconds, 30.0);
    EXPECT_EQ(series.Figures(10).LossPercent(), 10.0);
    EXPECT_EQ(series.Figures(10).mean, 32.0);
    for (const std::string& address : line->Addresses()) EXPECT_EQ(address, "10.9.0.1");
}

// A running worker left behind would end the program (std::thread's destructor) or, under
// the sanitizers, touch the destroyed probe.
TEST(LineMonitor, DestroyingARunningMonitorStopsIt)
{
    auto probe = std::make_unique<ScriptedProbe>();
    {
        LineMonitor monitor([p = probe.get()](const std::string& a) { return (*p)(a); }, 1ms);
        monitor.Start("10.8.0.1");
        ASSERT_TRUE(WaitForSamples(monitor, 2));
    }
    probe.reset();
}

// The default probe's requests over a scripted network that counts its opens: a watch opens one
// socket and keeps it for all its requests, a reconnect's new address included; the next
// watch opens its own. The worker alone uses the network and its clock.
TEST(LineMonitor, AWatchKeepsOneSocket)
{
    test::ManualClock clock;
    std::atomic<int> opens{0};
    LineMonitor monitor;
    monitor.ConfigureEcho(
        [&]() -> std::unique_ptr<net::ProbeTransport> {
            ++opens;
            auto network =
                std::make_unique<test::ScriptedNetwork>(clock, net::ReplyShape::IcmpOnly);
            network->Script(test::ScriptedHost(1), {test::Answer::After(12ms)});
            network->Script(test::ScriptedHost(2), {test::Answer::After(20ms)});
            return network;
        },
        clock, 1ms);
    monitor.Start("10.77.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 5));
    EXPECT_EQ(opens, 1);
    monitor.Follow("10.77.0.2");
    ASSERT_TRUE(WaitForSamples(monitor, 15));
    EXPECT_EQ(opens, 1);
    monitor.Stop();
    const net::RoundTripSeries series = monitor.Series();
    EXPECT_EQ(series.Samples().front().milliseconds, 12.0);
    EXPECT_EQ(series.Samples().back().milliseconds, 20.0);
    EXPECT_EQ(series.Figures().LossPercent(), 0.0);

    monitor.Start("10.77.0.1");
    ASSERT_TRUE(WaitForSamples(monitor, 3));
    monitor.Stop();
    EXPECT_EQ(opens, 2);
}

}  // namespace
}  // namespace ombrix::session
