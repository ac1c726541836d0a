// The main window tells, before its first dial of the run, that the system's L2TP plugin is
// too old to negotiate MPPE: a warning box owned by the window, answered before the dial
// starts; the dial then goes on. A plugin that negotiates MPPE gets no box. The dials go to the
// scripted NetworkManager, whose stand-in plugin announces the version the case names.

#include "gui/windows/main_window.h"

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/dial_doctor.h"
#include "gui/framework/message_box.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include "dialer_peers.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

#include <filesystem>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using namespace resources;

constexpr int kLeftOpen = 99;

class MainWindowDialWarning : public ::testing::Test
{
protected:
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        oldDirectory = test::EnterMainWindowFolders(OMBRIX_PROGRAM_DIR, app, work);
        framework::SetMessageBoxAnswerer([this](const ShownBox& box) {
            // What NetworkManager had been asked when the box came.
            boxes.push_back({box, mock_ ? mock_->Events("activate").size() : 0});
            return common::MessageAnswer::Ok;
        });
        options.startup.lookUp = [](std::string_view) { return std::string("203.0.113.7"); };
        options.startup.progressSteps = 3;
        options.startup.progressStep = std::chrono::milliseconds(1);
        options.renewAddresses = [] {};
        options.createShortcut = [] {};
        options.elapsedInterval = std::chrono::hours(1);

        state.login = {"gamer", "secret", "2099-12-31", "100", "游戏加速包", 1, 1, 0, 0};
        catalog::ServerList servers;
        catalog::AddressList addresses;
        for (int i = 0; i < 2; ++i) {
            servers.push_back({"线路" + std::to_string(i), "127.0.0." + std::to_string(20 + i), "1",
                               "1,19,20", 20 + i});
            addresses.push_back({servers.back().address, servers.back().rtt});
        }
        state.Catalogue().SetTables(servers, addresses);
        state.Catalogue().SetState(catalog::kNetCheckComplete);

        peers_ = std::make_unique<test::MockNetworkManagerOnBus>();
        if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
        ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
        mock_ = &peers_->nm();
    }
    void TearDown() override
    {
        mock_ = nullptr;
        peers_.reset();
        std::filesystem::current_path(oldDirectory);
        framework::SetMessageBoxAnswerer(nullptr);
    }

    bool ClickAndWaitForTheDial(CTunrelDlg& d, int id)
    {
        d.GetDlgItemAs<QAbstractButton>(id)->click();
        return test::ProcessUntil([&] { return !d.Dialing(); });
    }

    struct Seen
    {
        ShownBox box;
        std::size_t activations;  // NetworkManager's activations when the box was shown
    };

    test::TempDir app;
    test::TempDir work;
    std::filesystem::path oldDirectory;
    session::ClientState state;
    MainWindowOptions options;
    std::vector<Seen> boxes;
    std::unique_ptr<test::MockNetworkManagerOnBus> peers_;
    test::MockNetworkManager* mock_ = nullptr;  // peers_'s
};

TEST_F(MainWindowDialWarning, OldPluginIsToldOfOnceBeforeTheDial)
{
    struct Case
    {
        const char* version;
        bool warned;
    };
    for (const Case c : {Case{"1.20.8", true}, Case{"1.20.12", false}, Case{"1.22.0", false}}) {
        SCOPED_TRACE(c.version);
        mock_->WritePlugin(c.version);
        boxes.clear();
        const std::size_t activationsBefore = mock_->Events("activate").size();
        CTunrelDlg dialog(state, options);
        test::RunModal(
            dialog,
            [&](CTunrelDlg& d) {
                ASSERT_TRUE(test::ProcessUntil(
                    [&] { return state.lineChoice == session::LineChoice::FromList; }));
                // Two dials in the run: the box comes before the first only.
                for (int dial = 0; dial < 2; ++dial) {
                    ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
                    EXPECT_EQ(mock_->Events("activate").size(), activationsBefore + dial + 1);
                    if (d.Connected())
                        d.SendMessage(framework::kWmCommand,
                                      framework::MakeCommandParam(
                                          kIdTrayDisconnect, framework::Notification::Clicked));
                }
            },
            kLeftOpen);
        std::vector<std::string> warnings;
        for (const Seen& seen : boxes)
            if (seen.box.text == session::MppeUnavailableText(c.version)) {
                warnings.push_back(seen.box.text);
                EXPECT_EQ(seen.activations, activationsBefore);  // before the dial
                EXPECT_EQ(seen.box.icon, common::MessageIcon::Warning);
                EXPECT_EQ(seen.box.parent, &dialog);
            }
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ombrix::windows
