// The connection watch against the scripted NetworkManager and logind on a private system bus:
// drops, announced hang-ups, changes of the primary connection, sleep and wake-up with the
// delay lock, following a new connection, NetworkManager leaving and coming back, and a bus
// without logind.

#include "dialer_peers.h"

#include "core/net/dialer.h"
#include "core/platform/connection_watch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrix::net {
namespace {

using platform::WatchEvent;
using platform::WatchEventKind;

constexpr const char* kUpGateway = "127.0.0.11";
// An upper bound for a failing test only: every wait ends as soon as its event has come.
constexpr auto kLimit = std::chrono::seconds(5);
constexpr int kReasonUserDisconnected = platform::kVpnReasonUserDisconnected;

// The events of a watch, as its thread delivers them.
class EventLog
{
public:
    // The callback keeps a pointer to this log, so the log must outlive the watch that it is
    // handed to.
    platform::ConnectionWatch::OnEvent Sink()
    {
        return [this](const WatchEvent& event) {
            // The lock covers both vectors, so threads_[i] is always the thread that delivered
            // events_[i].
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            threads_.push_back(std::this_thread::get_id());
            arrived_.notify_all();
        };
    }

    // The events once there are `count` of them, or all there are when they do not come.
    std::vector<WatchEvent> WaitFor(std::size_t count)
    {
        // `count` is the total since the log was made, not the number of new events: after one
        // event has been seen, WaitFor(2) waits for the second. The result is a copy and may hold
        // more than `count`, so tests compare the whole list.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, kLimit, [&] { return events_.size() >= count; });
        return events_;
    }

    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<WatchEvent> events_;
    std::vector<std::thread::id> threads_;
};

// Reduces events to their kinds, in order, so that one comparison checks number, order and kind
// together.
std::vector<WatchEventKind> Kinds(const std::vector<WatchEvent>& events)
{
    std::vector<WatchEventKind> kinds;
    for (const WatchEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

// Holds a bus, the mocks on it and one watch. A test gives an order to a mock, the mock signals on
// the bus, the watch's thread turns that into an event in events_, and the test thread waits for
// it there. Dialers are locals of the tests, so they are destroyed before TearDown, while the
// mocks still run.
class WatchAgainstMocks : public ::testing::Test
{
protected:
    void SetUp() override { StartPeers(true); }

    // The bus comes first because the mocks connect to it as they start. A skip or a failed
    // assertion returns from this function alone, so SetUp must do nothing after calling it;
    // googletest then leaves out the test body.
    void StartPeers(bool withLogind)
    {
        bus_ = std::make_unique<test::PrivateSystemBus>();
        if (!bus_->problem().empty()) GTEST_SKIP() << bus_->problem();
        nm_ = std::make_unique<test::MockNetworkManager>();
        if (nm_->missing()) GTEST_SKIP() << nm_->problem();
        ASSERT_TRUE(nm_->problem().empty()) << nm_->problem();
        if (withLogind) {
            // missing() is not asked again: this mock needs the same Python package as the one
            // before it.
            logind_ = std::make_unique<test::MockLogind>();
            ASSERT_TRUE(logind_->problem().empty()) << logind_->problem();
        }
    }

    void TearDown() override
    {
        // The watch goes first, while the log it writes to and the peers it listens to still
        // exist; the bus goes last, after everything connected to it.
        watch_.reset();
        logind_.reset();
        nm_.reset();
        bus_.reset();
    }

    // Dials a connection and watches it.
    void DialAndWatch(CRasTunrel& dialer)
    {
        // A failed assertion leaves only this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
        // or they would go on with a null watch_.
        ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", "secret", kTunnelFull))
            << dialer.LastErrorText();
        auto watched = platform::WatchConnection(dialer.Connection(), events_.Sink());
        ASSERT_TRUE(watched) << watched.error().detail;
        watch_ = std::move(watched).value();
        // A successful result can still carry a null pointer, so the pointer is checked apart from
        // the result.
        ASSERT_TRUE(watch_);
    }

    // A Sleeping event that comes after everything the mocks sent before: the events before it
    // are all there are.
    std::vector<WatchEvent> EventsUpToAMarker(std::size_t before)
    {
        // `before` counts all events since the start of the test, including those already waited
        // for. With 1, this waits for 2 events and returns the first. Had an unwanted event come
        // ahead of the marker, it would be second in the list and fail the check for Sleeping.
        // Needs logind_.
        EXPECT_EQ(logind_->EmitPrepareForSleep(true), "");
        auto events = events_.WaitFor(before + 1);
        EXPECT_EQ(events.size(), before + 1);
        if (!events.empty()) {
            EXPECT_EQ(events.back().kind, WatchEventKind::Sleeping);
            events.pop_back();
        }
        return events;
    }

    std::unique_ptr<test::PrivateSystemBus> bus_;
    std::unique_ptr<test::MockNetworkManager> nm_;
    std::unique_ptr<test::MockLogind> logind_;
    EventLog events_;
    // Declared after events_, so that even without TearDown the watch would be destroyed before
    // the log its callback points to.
    std::unique_ptr<platform::ConnectionWatch> watch_;
};

TEST_F(WatchAgainstMocks, DropIsOneVpnDownWithTheReasonOnTheWatchThread)
{
    // 0: how the real daemon reports a server that was stopped or vanished.
    for (int reason : {platform::kVpnReasonDeviceDisconnected, platform::kVpnReasonServiceStopped,
                       platform::kVpnReasonUnknown}) {
        SCOPED_TRACE(reason);
        // Each round has a log, a dialer and a watch of its own, so counts start at zero again.
        // The log is declared before the watch and therefore outlives it.
        EventLog events;
        CRasTunrel dialer;
        ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", "secret", kTunnelFull));
        auto watch = platform::WatchConnection(dialer.Connection(), events.Sink());
        ASSERT_TRUE(watch) << watch.error().detail;
        ASSERT_TRUE(*watch);

        ASSERT_EQ(nm_->DropVpn(dialer.Connection(), reason), "");
        // Serves as the end marker: with Sleeping as the second event, the drop has given exactly
        // one VpnDown.
        ASSERT_EQ(logind_->EmitPrepareForSleep(true), "");
        const auto seen = events.WaitFor(2);
        ASSERT_EQ(Kinds(seen), (std::vector{WatchEventKind::VpnDown, WatchEventKind::Sleeping}));
        EXPECT_EQ(seen[0].reason, reason);
        EXPECT_FALSE(seen[0].requested);
        // -1 stands in events that carry no reason.
        EXPECT_EQ(seen[1].reason, -1);
        for (const std::thread::id id : events.Threads()) EXPECT_NE(id, std::this_thread::get_id());
        dialer.Release();
    }
}

TEST_F(WatchAgainstMocks, AnnouncedHangUpIsRequested)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    // Must come before HangUp: the signal of the VPN going down may arrive while HangUp is still
    // running, and would then be reported as not requested.
    watch_->ExpectHangUp();
    ASSERT_TRUE(dialer.HangUp());
    const auto seen = events_.WaitFor(1);
    ASSERT_EQ(Kinds(seen), std::vector{WatchEventKind::VpnDown});
    EXPECT_TRUE(seen[0].requested);
    EXPECT_EQ(seen[0].reason, kReasonUserDisconnected);
}

TEST_F(WatchAgainstMocks, ChangesOfThePrimaryConnectionBeneathTheVpnAreReported)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    const std::string wifi = "/org/freedesktop/NetworkManager/ActiveConnection/wifi";
    // The VPN taking the default route is no change of the network beneath it.
    ASSERT_EQ(nm_->SetPrimaryConnection(dialer.Connection()), "");
    ASSERT_EQ(nm_->SetPrimaryConnection(wifi), "");
    EXPECT_EQ(Kinds(events_.WaitFor(1)), std::vector{WatchEventKind::PrimaryChanged});
    // The same path a second time must add nothing, while "/", which means no primary connection,
    // counts as a change. The four calls up to here, VPN, wifi, wifi and "/", therefore make two
    // events.
    ASSERT_EQ(nm_->SetPrimaryConnection(wifi), "");
    ASSERT_EQ(nm_->SetPrimaryConnection("/"), "");
    EXPECT_EQ(Kinds(events_.WaitFor(2)),
              (std::vector{WatchEventKind::PrimaryChanged, WatchEventKind::PrimaryChanged}));
    // Once the VPN is down, the primary connection is no longer the watch's concern.
    ASSERT_EQ(nm_->DropVpn(dialer.Connection(), platform::kVpnReasonDeviceDisconnected), "");
    ASSERT_EQ(nm_->SetPrimaryConnection(wifi), "");
    // Three events are due: the two changes and the VpnDown. The wifi path set after the drop
    // would show up as a fourth, ahead of the marker.
    EXPECT_EQ(Kinds(EventsUpToAMarker(3)),
              (std::vector{WatchEventKind::PrimaryChanged, WatchEventKind::PrimaryChanged,
                           WatchEventKind::VpnDown}));
}

TEST_F(WatchAgainstMocks, SleepIsDelayedUntilTheHangUpAndTheLockComesBackAfterWakingUp)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    // The lock is held as soon as the watch exists.
    const auto inhibits = logind_->Events("inhibit");
    // Exactly one, so that the lock released below as number 1 is this one.
    ASSERT_EQ(inhibits.size(), 1u);
    EXPECT_EQ(inhibits[0]["what"], "sleep");
    EXPECT_EQ(inhibits[0]["who"], "珀汐");
    EXPECT_EQ(inhibits[0]["why"], "断开加速连接");
    EXPECT_EQ(inhibits[0]["mode"], "delay");
    EXPECT_EQ(logind_->HeldInhibitors(), 1);

    ASSERT_EQ(logind_->EmitPrepareForSleep(true), "");
    ASSERT_EQ(Kinds(events_.WaitFor(1)), std::vector{WatchEventKind::Sleeping});
    watch_->ExpectHangUp();
    ASSERT_TRUE(dialer.HangUp());
    const auto down = events_.WaitFor(2);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_TRUE(down[1].requested);
    // The end of the VPN does not let go of the lock by itself; that takes the call of
    // ReadyForSleep below.
    EXPECT_EQ(logind_->HeldInhibitors(), 1);
    watch_->ReadyForSleep();
    // Letting go reaches the mock with some delay, so the test waits for it before reading the
    // log.
    ASSERT_TRUE(logind_->WaitForRelease(1, kLimit));
    const auto released = logind_->Events("inhibitor released");
    ASSERT_EQ(released.size(), 1u);
    // The two times come from the logs of two processes. They can be compared because both mocks
    // stamp with CLOCK_MONOTONIC.
    EXPECT_GT(released[0]["at"], nm_->Events("deactivate").at(0)["at"]);

    ASSERT_EQ(logind_->EmitPrepareForSleep(false), "");
    EXPECT_EQ(
        Kinds(events_.WaitFor(3)),
        (std::vector{WatchEventKind::Sleeping, WatchEventKind::VpnDown, WatchEventKind::Resumed}));
    // Taken before the wake-up was reported.
    EXPECT_EQ(logind_->Events("inhibit").size(), 2u);
    // Two locks taken and one released leave one held, ready for the next sleep.
    EXPECT_EQ(logind_->HeldInhibitors(), 1);
}

TEST_F(WatchAgainstMocks, DestroyingTheWatchLetsGoOfTheLock)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    EXPECT_EQ(logind_->HeldInhibitors(), 1);
    watch_.reset();
    // Waits first, since the mock learns of the release only after reset() has returned; asking
    // for the count at once could still give 1.
    EXPECT_TRUE(logind_->WaitForRelease(1, kLimit));
    EXPECT_EQ(logind_->HeldInhibitors(), 0);
}

TEST_F(WatchAgainstMocks, FollowedConnectionIsWatchedAndTheOldOneForgotten)
{
    CRasTunrel first;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(first));
    CRasTunrel second;
    ASSERT_TRUE(second.Connect(kUpGateway, "gamer", "secret", kTunnelFull));
    // With equal paths the test could not tell the two connections apart.
    ASSERT_NE(second.Connection(), first.Connection());
    watch_->Follow(second.Connection());
    // The drops have different reasons, so the reason of the single event tells which connection
    // it came from. The forgotten one is dropped first: were it still watched, its event would
    // come first.
    ASSERT_EQ(nm_->DropVpn(first.Connection(), platform::kVpnReasonServiceStopped), "");
    ASSERT_EQ(nm_->DropVpn(second.Connection(), platform::kVpnReasonDeviceDisconnected), "");
    const auto seen = EventsUpToAMarker(1);
    ASSERT_EQ(Kinds(seen), std::vector{WatchEventKind::VpnDown});
    EXPECT_EQ(seen[0].reason, platform::kVpnReasonDeviceDisconnected);
    first.Release();
    second.Release();
}

TEST_F(WatchAgainstMocks, ConnectionMadeAfterADropIsFollowedAndItsDropReported)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    ASSERT_EQ(nm_->DropVpn(dialer.Connection(), platform::kVpnReasonServiceStopped), "");
    // The first drop has to be reported before the watch is pointed at the new connection; after
    // Follow, the old one is no longer listened to.
    ASSERT_EQ(events_.WaitFor(1).size(), 1u);
    dialer.Release();
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", "secret", kTunnelFull));
    watch_->Follow(dialer.Connection());
    ASSERT_EQ(nm_->DropVpn(dialer.Connection(), platform::kVpnReasonDeviceDisconnected), "");
    // Two in total: the drop of the first connection, already seen above, and that of the second.
    const auto seen = events_.WaitFor(2);
    ASSERT_EQ(Kinds(seen), (std::vector{WatchEventKind::VpnDown, WatchEventKind::VpnDown}));
    EXPECT_EQ(seen[1].reason, platform::kVpnReasonDeviceDisconnected);
    EXPECT_FALSE(seen[1].requested);
}

TEST_F(WatchAgainstMocks, ConnectionThatIsGoneAlreadyIsReportedDownOnce)
{
    // Nothing has been dialled and the mock is fresh, so the path names no connection there. The
    // watch has to find this out by itself, as no signal will tell it, and that is why the event
    // has no reason.
    auto watched = platform::WatchConnection("/org/freedesktop/NetworkManager/ActiveConnection/77",
                                             events_.Sink());
    ASSERT_TRUE(watched) << watched.error().detail;
    watch_ = std::move(watched).value();
    ASSERT_TRUE(watch_);
    const auto seen = EventsUpToAMarker(1);
    ASSERT_EQ(Kinds(seen), std::vector{WatchEventKind::VpnDown});
    EXPECT_EQ(seen[0].reason, -1);
}

TEST_F(WatchAgainstMocks, NetworkManagerLeavingTheBusIsADrop)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    dialer.Release();
    nm_.reset();  // the mock ends; its name goes from the bus
    // Only the NetworkManager mock has ended; logind is still on the bus and can send the marker.
    const auto seen = EventsUpToAMarker(1);
    ASSERT_EQ(Kinds(seen), std::vector{WatchEventKind::VpnDown});
    // A vanished daemon sends no reason, hence -1; the drop was not announced either, so it is not
    // requested.
    EXPECT_EQ(seen[0].reason, -1);
    EXPECT_FALSE(seen[0].requested);
}

// The owner of NetworkManager's name is followed: a NetworkManager started again is heard.
TEST_F(WatchAgainstMocks, NetworkManagerStartedAgainIsHeard)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    dialer.Release();
    nm_.reset();
    // Waits until the watch has noticed the loss before a new mock takes the name, so that the two
    // events cannot run together.
    ASSERT_EQ(Kinds(events_.WaitFor(1)), std::vector{WatchEventKind::VpnDown});
    // The new mock owns the same name from a new connection to the bus and starts with an empty
    // log. The watch is the one from before and is only told to follow another path.
    nm_ = std::make_unique<test::MockNetworkManager>();
    ASSERT_TRUE(nm_->problem().empty()) << nm_->problem();
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", "secret", kTunnelFull))
        << dialer.LastErrorText();
    watch_->Follow(dialer.Connection());
    ASSERT_EQ(nm_->DropVpn(dialer.Connection(), platform::kVpnReasonDeviceDisconnected), "");
    const auto seen = events_.WaitFor(2);
    ASSERT_EQ(Kinds(seen), (std::vector{WatchEventKind::VpnDown, WatchEventKind::VpnDown}));
    EXPECT_EQ(seen[1].reason, platform::kVpnReasonDeviceDisconnected);
}

// logind_ stays null here, so EventsUpToAMarker cannot be used: a test of this fixture can wait
// for events but has no marker to show that none follow.
class WatchWithoutLogind : public WatchAgainstMocks
{
protected:
    void SetUp() override { StartPeers(false); }
};

TEST_F(WatchWithoutLogind, DropIsStillReported)
{
    CRasTunrel dialer;
    ASSERT_NO_FATAL_FAILURE(DialAndWatch(dialer));
    // "/" drops every VPN of the mock, here the single one that was dialled.
    ASSERT_EQ(nm_->DropVpn("/", platform::kVpnReasonDeviceDisconnected), "");
    const auto seen = events_.WaitFor(1);
    ASSERT_EQ(Kinds(seen), std::vector{WatchEventKind::VpnDown});
    EXPECT_EQ(seen[0].reason, platform::kVpnReasonDeviceDisconnected);
    dialer.Release();
}

}  // namespace
}  // namespace ombrix::net
