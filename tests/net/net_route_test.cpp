// Tunnel address and routes inside a namespace of the test's own: an address that appears
// "after the dial", and a route that must show up in the namespace's routing table.

#include "net_lab.h"

#include "core/net/route_helper.h"
#include "core/net/tunnel_address.h"

#include <gtest/gtest.h>

#include <memory>

namespace ombrix::net {
namespace {

using test::NetLab;
using test::RunProgram;

class RoutesInANamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
    }

    bool Ip(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {test::IpTool(), "-n", lab_->nearName()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv).exitCode == 0;
    }

    std::string Routes(const std::string& prefix)
    {
        return RunProgram({test::IpTool(), "-n", lab_->nearName(), "route", "show", prefix}).output;
    }

    std::unique_ptr<NetLab> lab_;
};

TEST_F(RoutesInANamespace, NewAddressAfterTheDialIsTheTunnelAddress)
{
    const TunnelSnapshot before = TakeTunnelSnapshot();
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(FindTunnelAddress(before), "");
    ASSERT_TRUE(Ip({"addr", "add", "172.20.1.5/32", "dev", "vnear"}));
    EXPECT_EQ(FindTunnelAddress(before), "172.20.1.5");
    EXPECT_EQ(TakeTunnelSnapshot(), TunnelSnapshot{"172.20.1.5"});
}

TEST_F(RoutesInANamespace, AddressAlreadyThereIsNotNewEvenWhenItIsAPrefixOfTheNewOne)
{
    ASSERT_TRUE(Ip({"addr", "add", "172.16.0.15/32", "dev", "vnear"}));
    const TunnelSnapshot before = TakeTunnelSnapshot();
    EXPECT_EQ(before, TunnelSnapshot{"172.16.0.15"});
    EXPECT_EQ(FindTunnelAddress(before), "");
    ASSERT_TRUE(Ip({"addr", "add", "172.16.0.1/32", "dev", "vnear"}));
    EXPECT_EQ(FindTunnelAddress(before), "172.16.0.1");
}

TEST_F(RoutesInANamespace, AddressesComeInAdapterOrder)
{
    // lo is adapter 1 and comes first, though its address is added last.
    ASSERT_TRUE(Ip({"addr", "add", "172.20.1.5/32", "dev", "vnear"}));
    ASSERT_TRUE(Ip({"addr", "add", "172.30.0.1/32", "dev", "lo"}));
    EXPECT_EQ(TakeTunnelSnapshot(), (TunnelSnapshot{"172.30.0.1", "172.20.1.5"}));
    EXPECT_EQ(FindTunnelAddress({}), "172.30.0.1");
    const std::vector<std::string> all = HostAddresses();
    EXPECT_EQ(all,
              (std::vector<std::string>{"127.0.0.1", "172.30.0.1", "192.168.77.1", "172.20.1.5"}));
}

TEST_F(RoutesInANamespace, AddRouteAddsTheRouteThroughTheTunnelAddress)
{
    ASSERT_TRUE(Ip({"addr", "add", "172.20.1.5/32", "dev", "vnear"}));
    // Refused texts first: none of them may reach the table.
    EXPECT_EQ(AddRoute("61.153.0.0", "255.255.0.0", ""), "Invalid argument");
    EXPECT_EQ(AddRoute("61.154.0.0", "255.255.255.256", "172.20.1.5"), "Invalid argument");
    EXPECT_EQ(AddRoute("61.155.0.0.0", "255.255.0.0", "172.20.1.5"), "Invalid argument");
    EXPECT_EQ(AddRoute("61.156.0.0", "255.0.255.0", "172.20.1.5"), "Invalid argument");
    EXPECT_EQ(AddRoute("61.152.0.0", "255.255.0.0", "172.20.1.5"), "");
    // The routing table's own answer: the route is there already.
    EXPECT_EQ(AddRoute("61.152.0.0", "255.255.0.0", "172.20.1.5"), "File exists");
    const std::string route = Routes("61.152.0.0/16");
    EXPECT_NE(route.find("61.152.0.0/16 via 172.20.1.5 dev vnear"), std::string::npos) << route;
    const std::string all = Routes("");
    for (const char* refused : {"61.153.", "61.154.", "61.155.", "61.156."})
        EXPECT_EQ(all.find(refused), std::string::npos) << all;
}

TEST_F(RoutesInANamespace, CliCommandsForTunnelAddressAndRoute)
{
    ASSERT_TRUE(Ip({"addr", "add", "172.16.0.15/32", "dev", "vnear"}));
    const auto snapshot = RunProgram({OMBRIX_CLI, "--json", "tunnel-snapshot"});
    EXPECT_EQ(snapshot.output, "{\"snapshot\":\"172.16.0.15\"}\n");
    ASSERT_TRUE(Ip({"addr", "add", "172.16.0.1/32", "dev", "vnear"}));
    const auto found =
        RunProgram({OMBRIX_CLI, "--json", "tunnel-address", "--snapshot", "172.16.0.15"});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.output, "{\"address\":\"172.16.0.1\"}\n");
    const auto none = RunProgram(
        {OMBRIX_CLI, "--json", "tunnel-address", "--snapshot", "172.16.0.15,172.16.0.1"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.output, "{\"address\":\"\"}\n");

    const auto refused =
        RunProgram({OMBRIX_CLI, "--json", "route", "add", "61.0.0.0", "255.0.255.0", "172.16.0.1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "{\"ok\":false}\n");
    const auto added = RunProgram(
        {OMBRIX_CLI, "--json", "route", "add", "58.32.0.0", "255.224.0.0", "172.16.0.1"});
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.output, "{\"ok\":true}\n");
    const auto again = RunProgram(
        {OMBRIX_CLI, "--json", "route", "add", "58.32.0.0", "255.224.0.0", "172.16.0.1"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.output, "{\"ok\":false}\n");
    const std::string route = Routes("58.32.0.0/11");
    EXPECT_NE(route.find("via 172.16.0.1"), std::string::npos) << route;
}

}  // namespace
}  // namespace ombrix::net
