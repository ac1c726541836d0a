#pragma once
// The fixture of the tests against the scripted NetworkManager: the mock on a private system bus
// of each test's own, the test skipped where the machine cannot run it.

#include "dialer_peers.h"

#include <gtest/gtest.h>

#include <memory>

namespace ombrix::test {

class MockNetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        peers_ = std::make_unique<MockNetworkManagerOnBus>();
        if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
        ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
        mock_ = &peers_->nm();
    }
    void TearDown() override
    {
        mock_ = nullptr;
        peers_.reset();
    }

    std::unique_ptr<MockNetworkManagerOnBus> peers_;
    MockNetworkManager* mock_ = nullptr;  // peers_'s
};

}  // namespace ombrix::test
