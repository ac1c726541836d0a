// The server list's own workers (no injected starter) end with their window: a window destroyed
// while its refresh or its burst still runs waits for that work, so that nothing the window
// started runs on once it is gone. The probe and the burst are injected and held until the
// window's destruction has begun.

#include "gui/windows/server_list_dialog.h"

#include "core/catalog/server_table.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "gui_test_support.h"
#include "support/held_job.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::windows {
namespace {

const std::string kData = std::string(OMBRIX_SOURCE_DIR) + "/data/";

enum class HeldWork
{
    Refresh,
    Burst
};

struct CloseCase
{
    const char* name;
    HeldWork held;
};

class ServerListClose : public ::testing::TestWithParam<CloseCase>
{
protected:
    test::ScopedProcessSettings settings_;
    session::ClientState state_;
    test::HeldJob hold_;
    std::atomic<bool> workReturned_{false};
};

TEST_P(ServerListClose, WindowWaitsForItsWorkWhenItGoes)
{
    const CloseCase& c = GetParam();
    common::SetAppFolder(kData);
    catalog::ServerList servers = {{"上海电信", "10.0.0.1", "1,2,3", "3", 18},
                                   {"广州联通", "10.0.0.2", "23", "3", 27}};
    catalog::AddressList addresses;
    for (const auto& record : servers) catalog::MergeAddress(addresses, record.address, 0);
    state_.Catalogue().SetTables(std::move(servers), std::move(addresses));
    state_.Catalogue().SetState(catalog::kNetCheckComplete);

    ServerListOptions options;
    options.probe = [this, held = c.held](const std::vector<std::string>& hosts) {
        if (held == HeldWork::Refresh) {
            hold_.Run();
            workReturned_ = true;
        }
        return std::vector<int>(hosts.size(), 40);
    };
    options.burst = [this, held = c.held](const std::vector<std::string>& hosts) {
        if (held == HeldWork::Burst) {
            hold_.Run();
            workReturned_ = true;
        }
        return std::vector<std::optional<net::BurstFigures>>(hosts.size());
    };
    auto dialog = std::make_unique<CDailogIPList>(state_, 3, 2, "普通会员", options);
    dialog->Create();
    dialog->GetDlgItemAs<QAbstractButton>(resources::kIdcButtonFlush)->click();
    ASSERT_TRUE(test::ProcessUntil([this] { return hold_.Started(); }));

    // The work goes on only once the window's destruction has begun (its handle is dead).
    const framework::WindowHandle window = dialog->GetSafeHwnd();
    std::thread releaser([&] {
        const auto deadline = std::chrono::steady_clock::now() + test::kGenerousWait;
        while (window.IsWindow() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        hold_.Release();
    });
    dialog.reset();
    const bool returnedWithTheWindow = workReturned_;
    hold_.Release();
    releaser.join();

    EXPECT_TRUE(returnedWithTheWindow) << "the work ran on after its window had gone";
    EXPECT_FALSE(state_.Catalogue().Refreshing());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerListClose,
                         ::testing::Values(CloseCase{"DuringTheRefresh", HeldWork::Refresh},
                                           CloseCase{"DuringTheBurst", HeldWork::Burst}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ombrix::windows
