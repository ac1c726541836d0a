// ombrix-cli without CAP_NET_RAW: the probe falls back to the ICMP datagram socket where
// net.ipv4.ping_group_range allows it, and gives 501 where it doesn't.

#include "net_lab.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <memory>
#include <sstream>

namespace ombrix::net {
namespace {

using test::NetLab;
using test::RunProgram;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

class CliWithoutRawSockets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
        ASSERT_TRUE(lab_->StartResponder({"10.77.0.1=15", "10.77.0.2=badid:5"}));
    }

    // Runs ombrix-cli in the near namespace with CAP_NET_RAW dropped everywhere.
    std::vector<nlohmann::json> PingWithoutRaw(const std::vector<std::string>& hosts)
    {
        std::vector<std::string> argv = {kSetpriv,
                                         "--inh-caps=-net_raw",
                                         "--ambient-caps=-net_raw",
                                         "--bounding-set=-net_raw",
                                         "--",
                                         OMBRIX_CLI,
                                         "--json",
                                         "ping"};
        argv.insert(argv.end(), hosts.begin(), hosts.end());
        const test::ProgramResult run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<nlohmann::json> lines;
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
        return lines;
    }

    std::unique_ptr<NetLab> lab_;
};

TEST_F(CliWithoutRawSockets, DatagramSocketWhenThePingGroupAllowsIt)
{
    ASSERT_TRUE(lab_->WriteSysctl(lab_->nearName(), "net/ipv4/ping_group_range", "0 2147483647"));
    const auto lines = PingWithoutRaw({"10.77.0.1", "10.77.0.2", "10.77.0.3", ""});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["host"], "10.77.0.1");
    EXPECT_GE(lines[0]["rtt"].get<int>(), 15);
    EXPECT_LT(lines[0]["rtt"].get<int>(), 250);
    EXPECT_EQ(lines[1], (nlohmann::json{{"host", "10.77.0.2"}, {"rtt", 250}}));
    EXPECT_EQ(lines[2], (nlohmann::json{{"host", "10.77.0.3"}, {"rtt", 250}}));
    EXPECT_EQ(lines[3], (nlohmann::json{{"host", ""}, {"rtt", 0}}));
}

TEST_F(CliWithoutRawSockets, NoSocketAtAllGives501)
{
    ASSERT_TRUE(lab_->WriteSysctl(lab_->nearName(), "net/ipv4/ping_group_range", "1 0"));
    const auto lines = PingWithoutRaw({"10.77.0.1", "", "10.77.0.3"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["rtt"], 501);
    EXPECT_EQ(lines[1]["rtt"], 0);
    EXPECT_EQ(lines[2]["rtt"], 501);
}

TEST_F(CliWithoutRawSockets, WithRawSocketsTheCliPrintsOneLinePerHostInOrder)
{
    const test::ProgramResult run =
        RunProgram({OMBRIX_CLI, "--json", "ping", "10.77.0.3", "10.77.0.1", "10.77.0.3"});
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream in(run.output);
    std::vector<std::string> hosts;
    for (std::string line; std::getline(in, line);)
        hosts.push_back(nlohmann::json::parse(line)["host"]);
    EXPECT_EQ(hosts, (std::vector<std::string>{"10.77.0.3", "10.77.0.1", "10.77.0.3"}));
}

}  // namespace
}  // namespace ombrix::net
