// The bus layer against the scripted logind on a private system bus: a message at a time
// through ProcessOne, and a signal kept past its handler read again from its start.

#include "dialer_peers.h"

#include "core/platform/sd_bus_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix::platform::sdbus {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
// Bounds for a failing test only: every loop ends as soon as what it waits for has come.
constexpr int kTurns = 200;
constexpr auto kTurnWait = std::chrono::milliseconds(50);

class BusAgainstLogind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus_ = std::make_unique<test::PrivateSystemBus>();
        if (!bus_->problem().empty()) GTEST_SKIP() << bus_->problem();
        logind_ = std::make_unique<test::MockLogind>();
        if (logind_->missing()) GTEST_SKIP() << logind_->problem();
        ASSERT_TRUE(logind_->problem().empty()) << logind_->problem();
    }

    void TearDown() override
    {
        sleep_ = SignalMatch();
        kept_.clear();
        system_ = Bus();
        logind_.reset();
        bus_.reset();
    }

    // Opens the system bus and keeps the sleep signals it hands over in kept_.
    void FollowSleep()
    {
        auto opened = Bus::OpenSystem();
        ASSERT_TRUE(opened) << opened.error().text;
        system_ = std::move(*opened);
        auto match =
            system_.Match(SleepRule(), [this](Message& m) { kept_.push_back(std::move(m)); });
        ASSERT_TRUE(match) << match.error().text;
        sleep_ = std::move(*match);
    }

    static SignalRule SleepRule()
    {
        return {.sender = kLogind,
                .path = "/org/freedesktop/login1",
                .interface = "org.freedesktop.login1.Manager",
                .member = "PrepareForSleep"};
    }

    std::unique_ptr<test::PrivateSystemBus> bus_;
    std::unique_ptr<test::MockLogind> logind_;
    Bus system_;
    SignalMatch sleep_;  // goes before the bus
    std::vector<Message> kept_;
};

TEST_F(BusAgainstLogind, ProcessOneHandsOverAtMostOneSignalPerCall)
{
    ASSERT_NO_FATAL_FAILURE(FollowSleep());

    ASSERT_EQ(logind_->EmitPrepareForSleep(true), "");
    ASSERT_EQ(logind_->EmitPrepareForSleep(false), "");
    for (int turn = 0; turn < kTurns && kept_.size() < 2; ++turn) {
        const std::size_t before = kept_.size();
        auto processed = system_.ProcessOne();
        ASSERT_TRUE(processed) << processed.error().text;
        EXPECT_LE(kept_.size(), before + 1);
        if (!processed.value()) {
            EXPECT_EQ(kept_.size(), before);  // nothing handled: no handler ran
            ASSERT_TRUE(system_.Wait(kTurnWait));
        }
    }
    ASSERT_EQ(kept_.size(), 2u);
    EXPECT_EQ(kept_[0].Read<Bool>(), true);
    EXPECT_EQ(kept_[1].Read<Bool>(), false);
}

TEST_F(BusAgainstLogind, KeptSignalReadsAgainFromItsStartAfterARewind)
{
    ASSERT_NO_FATAL_FAILURE(FollowSleep());

    ASSERT_EQ(logind_->EmitPrepareForSleep(true), "");
    for (int turn = 0; turn < kTurns && kept_.empty(); ++turn) {
        ASSERT_TRUE(system_.ProcessPending());
        if (kept_.empty()) ASSERT_TRUE(system_.Wait(kTurnWait));
    }
    ASSERT_EQ(kept_.size(), 1u);
    Message& signal = kept_.front();
    EXPECT_EQ(signal.Read<Bool>(), true);
    EXPECT_EQ(signal.Read<Bool>(), std::nullopt);  // read to its end, as another holder may
    EXPECT_TRUE(signal.Rewind());
    EXPECT_EQ(signal.Read<Bool>(), true);
    EXPECT_FALSE(Message().Rewind());  // no message: nothing to read again
}

}  // namespace
}  // namespace ombrix::platform::sdbus
