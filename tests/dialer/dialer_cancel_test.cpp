// A dial's stop: asked for from another thread, it ends CRasTunrel's wait at once, whether
// NetworkManager holds the VPN in its connect state or an old connection is still ending; the
// connection is hung up and no profile is left. Also run under ThreadSanitizer.

#include "mock_network_manager_fixture.h"

#include "core/net/dialer.h"
#include "core/platform/ras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace ombrix::net {
namespace {

using nlohmann::json;

constexpr const char* kUpGateway = "127.0.0.11";
constexpr const char* kHeldGateway = "127.0.0.16";  // the mock never brings it up
constexpr const char* kPassword = "pass-Wörd-7";

class DialerCancel : public test::MockNetworkManagerTest
{
protected:
    // Waits (bounded) until the mock has logged `count` events of that kind.
    bool WaitForEvents(const std::string& kind, std::size_t count) const
    {
        for (int i = 0; i < 3000; ++i) {
            if (mock_->Events(kind).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The profiles added from the `from`th on have been deleted since, and NetworkManager holds
    // no connection of the client's (an old one may still be ending: it is waited for).
    void ExpectNothingLeft(std::size_t from) const
    {
        const auto adds = mock_->Events("add");
        for (std::size_t i = from; i < adds.size(); ++i) {
            bool deleted = false;
            for (const json& del : mock_->Events("delete"))
                deleted |= del["path"] == adds[i]["path"];
            EXPECT_TRUE(deleted) << "profile left: " << adds[i].dump();
        }
        platform::RasConnectionInfo info;
        for (int i = 0; i < 500; ++i) {
            const auto found = platform::RasFindConnection(kRasEntryName);
            ASSERT_TRUE(found.has_value()) << found.error().detail;
            info = *found;
            if (info.handle.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(info.handle.empty()) << info.handle;
    }
};

TEST_F(DialerCancel, StopEndsTheDialAtOnceAndLeavesNothing)
{
    struct Case
    {
        const char* name;
        // Before the cancelled dial: brings the dialer to where the stop is to find it.
        std::function<void(CRasTunrel&)> before;
        // The event the stop waits for, and how many of them there are by then.
        const char* waitFor;
        std::size_t count;
        std::size_t activations;  // all the test's activations once it is over
        std::size_t deactivations;
    };
    const Case cases[] = {
        {"NetworkManager holds the VPN in its connect state", [](CRasTunrel&) {}, "activate", 1, 1,
         1},
        // The old connection's pppd lives on for 3 s: the dial waits for it to end (the third
        // update is the cancelled dial's own).
        {"an old connection is still ending",
         [this](CRasTunrel& dialer) {
             ASSERT_EQ(mock_->LingerAfterHangUp(100, 3'000), "");
             ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull));
             ASSERT_TRUE(dialer.HangUp());
         },
         "update2", 3, 1, 1},
        {"the stop was asked for before the dial", [](CRasTunrel&) {}, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CRasTunrel dialer;
        // Should the stop not reach the wait, the dial ends by its own time with another code.
        dialer.SetDialTimeout(std::chrono::seconds(60));
        c.before(dialer);
        const std::size_t addsBefore = mock_->Events("add").size();
        std::stop_source stop;
        std::thread canceller;
        if (c.waitFor)
            canceller = std::thread([&] {
                EXPECT_TRUE(WaitForEvents(c.waitFor, c.count));
                stop.request_stop();
            });
        else
            stop.request_stop();
        const common::Status dialled =
            dialer.Connect(kHeldGateway, "gamer", kPassword, kTunnelFull, {}, stop.get_token());
        if (canceller.joinable()) canceller.join();
        ASSERT_FALSE(dialled);
        EXPECT_EQ(dialer.LastErrorCode(), platform::kRasErrorUserCancelled);
        EXPECT_FALSE(dialer.IsConnected());
        EXPECT_EQ(mock_->Events("activate").size(), c.activations);
        EXPECT_EQ(mock_->Events("deactivate").size(), c.deactivations);
        ExpectNothingLeft(addsBefore);
        // The old connection's pppd ends before the next case's NetworkManager starts.
        EXPECT_TRUE(WaitForEvents("pppd-gone", mock_->Events("pppd-start").size()));
    }
}

// A stop that is never asked for changes nothing: the dial comes up as it would.
TEST_F(DialerCancel, StopNotAskedForLeavesTheDialAsItIs)
{
    CRasTunrel dialer;
    std::stop_source stop;
    ASSERT_TRUE(dialer.Connect(kUpGateway, "gamer", kPassword, kTunnelFull, {}, stop.get_token()));
    EXPECT_TRUE(dialer.IsConnected());
    EXPECT_TRUE(dialer.HangUp());
}

}  // namespace
}  // namespace ombrix::net
