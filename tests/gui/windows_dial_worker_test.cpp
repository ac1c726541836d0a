// DialWorker against the scripted NetworkManager: a dial that NetworkManager holds in its
// connect state is cancelled from the user-interface thread and reports at once, hung up and
// with nothing left; a worker destroyed during a dial cancels and waits for it. Also run under
// ThreadSanitizer (label gui_threads).

#include "gui/windows/dial_worker.h"

#include "core/net/dialer.h"
#include "core/platform/ras.h"
#include "event_loop_wait.h"

#include "mock_network_manager_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace ombrix::windows {
namespace {

constexpr const char* kHeldGateway = "127.0.0.16";  // the mock never brings it up

class DialWorkerCancel : public test::MockNetworkManagerTest
{
protected:
    void SetUp() override
    {
        test::MockNetworkManagerTest::SetUp();
        // Should the cancel not reach the dial, it ends by its own time with another code.
        dialer_.SetDialTimeout(std::chrono::seconds(60));
    }

    // The worker's dial: the held line, with the worker's stop.
    DialWorker::Dial HeldDial()
    {
        return [this](std::stop_token stop) {
            session::ConnectReport report;
            const common::Status dialled = dialer_.Connect(kHeldGateway, "gamer", "secret",
                                                           net::kTunnelFull, {}, std::move(stop));
            report.outcome =
                dialled ? session::ConnectOutcome::Connected : session::ConnectOutcome::Failed;
            code_ = dialer_.LastErrorCode();
            return report;
        };
    }
    bool ActivationStarted() const { return mock_->Events("activate").size() == 1; }

    net::CRasTunrel dialer_;  // before the workers, which use it
    int code_ = 0;            // written by the dial, read after its report
};

TEST_F(DialWorkerCancel, CancelEndsAHeldDialAtOnceAndLeavesNothing)
{
    DialWorker worker;
    std::optional<session::ConnectReport> report;
    ASSERT_TRUE(worker.Start(HeldDial(), [&](session::ConnectReport r) { report = r; }));
    ASSERT_TRUE(test::ProcessUntil([&] { return ActivationStarted(); }));
    EXPECT_TRUE(worker.Running());
    EXPECT_FALSE(worker.Cancelled());
    worker.Cancel();
    EXPECT_TRUE(worker.Cancelled());
    ASSERT_TRUE(test::ProcessUntil([&] { return report.has_value(); }));
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(report->outcome, session::ConnectOutcome::Failed);
    EXPECT_EQ(code_, platform::kRasErrorUserCancelled);
    EXPECT_FALSE(dialer_.IsConnected());
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    const auto found = platform::RasFindConnection(net::kRasEntryName);
    ASSERT_TRUE(found.has_value()) << found.error().detail;
    EXPECT_TRUE(found->handle.empty()) << found->handle;

    // The next dial starts with a stop of its own, not the one asked for already.
    report.reset();
    ASSERT_TRUE(worker.Start(HeldDial(), [&](session::ConnectReport r) { report = r; }));
    EXPECT_FALSE(worker.Cancelled());
    ASSERT_TRUE(test::ProcessUntil([&] { return mock_->Events("activate").size() == 2; }));
    EXPECT_FALSE(report.has_value());
    worker.Cancel();
    ASSERT_TRUE(test::ProcessUntil([&] { return report.has_value(); }));
    EXPECT_EQ(code_, platform::kRasErrorUserCancelled);
}

TEST_F(DialWorkerCancel, DestroyedWorkerCancelsAndWaitsForItsDial)
{
    bool reported = false;
    {
        DialWorker worker;
        ASSERT_TRUE(worker.Start(HeldDial(), [&](session::ConnectReport) { reported = true; }));
        ASSERT_TRUE(test::ProcessUntil([&] { return ActivationStarted(); }));
    }
    EXPECT_EQ(code_, platform::kRasErrorUserCancelled);
    EXPECT_FALSE(dialer_.IsConnected());
    EXPECT_EQ(mock_->Events("deactivate").size(), 1u);
    test::Settle();
    EXPECT_FALSE(reported);  // the report of a dropped dial goes nowhere
}

}  // namespace
}  // namespace ombrix::windows
