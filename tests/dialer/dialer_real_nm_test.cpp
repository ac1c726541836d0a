// CRasTunrel against a real NetworkManager with the L2TP plugin, in a namespace of the test's
// own: the profile as NetworkManager stores it, and a dial that fails (this kernel has no PPP)
// leaving no profile and no password behind. A failed dial takes about 16 s.

#include "dialer_peers.h"

#include "core/common/messages.h"
#include "core/net/dialer.h"
#include "core/platform/ras.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrix::net {
namespace {

using nlohmann::json;

constexpr const char* kPassword = "real-NM-pass-42";

class DialerAgainstNetworkManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus_ = std::make_unique<test::PrivateSystemBus>();
        if (!bus_->problem().empty()) GTEST_SKIP() << bus_->problem();
        nm_ = std::make_unique<test::RealNetworkManager>();
        if (nm_->problem().rfind("needs", 0) == 0) GTEST_SKIP() << nm_->problem();
        ASSERT_TRUE(nm_->problem().empty()) << nm_->problem();
    }
    void TearDown() override
    {
        nm_.reset();
        bus_.reset();
    }

    std::vector<json> OurProfiles() const
    {
        std::vector<json> ours;
        for (const json& p : nm_->Profiles())
            if (p["settings"]["connection"]["id"] == kRasEntryName) ours.push_back(p);
        return ours;
    }

    bool FolderEmpty(const std::string& folder) const
    {
        std::error_code ec;
        return std::filesystem::is_empty(folder, ec) || !std::filesystem::exists(folder);
    }

    std::unique_ptr<test::PrivateSystemBus> bus_;
    std::unique_ptr<test::RealNetworkManager> nm_;
};

TEST_F(DialerAgainstNetworkManager, EntryIsAnInMemoryProfileAsWritten)
{
    CRasTunrel dialer;
    ASSERT_TRUE(dialer.CreateEntry("203.0.113.9", kTunnelSplit, {{"61.152.0.0", 16}}))
        << dialer.LastErrorText();
    auto ours = OurProfiles();
    ASSERT_EQ(ours.size(), 1u);
    const json& s = ours[0]["settings"];
    EXPECT_EQ(s["connection"]["type"], "vpn");
    EXPECT_EQ(s["vpn"]["service-type"], "org.freedesktop.NetworkManager.l2tp");
    EXPECT_EQ(s["vpn"]["data"]["gateway"], "203.0.113.9");
    EXPECT_EQ(s["vpn"]["data"]["require-mppe"], "yes");
    EXPECT_EQ(s["vpn"]["data"]["refuse-pap"], "yes");
    EXPECT_EQ(s["vpn"]["data"]["refuse-eap"], "yes");
    EXPECT_EQ(s["ipv4"]["never-default"], true);
    EXPECT_EQ(s["ipv4"]["route-data"], json::parse(R"([{"dest":"61.152.0.0","prefix":16}])"));
    EXPECT_EQ(ours[0]["secrets"].dump().find("password"), std::string::npos);  // none yet
    EXPECT_EQ(ours[0]["flags"].get<int>() & 0x1, 0x1);  // unsaved: in memory only
    EXPECT_EQ(ours[0]["filename"].get<std::string>().rfind("/run/", 0), 0u);

    // A second entry replaces the first; the full mode leaves the default route to the tunnel.
    ASSERT_TRUE(dialer.CreateEntry("203.0.113.9", kTunnelFull));
    ours = OurProfiles();
    ASSERT_EQ(ours.size(), 1u);
    // NetworkManager leaves settings at their default values out of its answer.
    EXPECT_FALSE(ours[0]["settings"]["ipv4"].value("never-default", false));

    // The profiles go by their name, whichever phone book wrote them.
    platform::RasPhoneBook phoneBook;
    EXPECT_TRUE(platform::RasDeleteEntry(phoneBook, kRasEntryName).has_value());
    EXPECT_TRUE(OurProfiles().empty());
    EXPECT_TRUE(FolderEmpty(nm_->keyfileFolder()));
}

TEST_F(DialerAgainstNetworkManager, FailedDialLeavesNoProfileAndNoPassword)
{
    CRasTunrel dialer;
    const common::Status dialled =
        dialer.Connect(test::RealNetworkManager::kPeerAddress, "gamer", kPassword, kTunnelSplit);
    ASSERT_FALSE(dialled);
    EXPECT_FALSE(dialer.IsConnected());
    // The dialer's text, then NetworkManager's cause on a line of its own.
    EXPECT_EQ(dialled.failure().text.rfind(std::string(common::kDialFailedText) + "\n原因：", 0),
              0u)
        << dialled.failure().text;
    EXPECT_EQ(dialer.LastErrorCode(), platform::kRasErrorVpnFailed) << dialer.LastErrorText();

    EXPECT_TRUE(OurProfiles().empty());
    EXPECT_TRUE(FolderEmpty(nm_->keyfileFolder()));
    // NetworkManager's in-memory copy (its own tmpfs /run) went with the profile.
    std::error_code ec;
    for (const auto& item :
         std::filesystem::directory_iterator(nm_->runFolder() + "/system-connections", ec))
        EXPECT_EQ(test::ReadFileBytes(item.path()).find(kPassword), std::string::npos)
            << item.path();
    const std::string log = nm_->logText();
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // The secret reached the plugin: NetworkManager neither lacked it nor asked an agent.
    EXPECT_EQ(log.find("No agents were available"), std::string::npos);
    EXPECT_NE(log.find("starting l2tp"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::net
