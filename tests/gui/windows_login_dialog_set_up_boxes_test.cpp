// Boxes raised while the login window is being set up (the catalogue cannot start, or its
// worker fails before the window is on screen) wait for the shown login window and belong to
// it, so that the window system places them over it.

#include "gui/windows/login_dialog.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/service/build_settings.h"
#include "gui/framework/message_box.h"
#include "gui_test_support.h"
#include "login_dialog_environment.h"
#include "support/message_box_recorder.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

constexpr int kLeftOpen = 99;

class LoginWindowSetUpBoxes : public ::testing::Test, protected LoginDialogEnvironment
{
protected:
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        common::SetAppFolder(app.folder());
        // Nothing listens on port 1 of loopback: the service cannot be reached.
        service::BuildSettings s = service::DefaultBuildSettings();
        s.serviceBase = "http://127.0.0.1:1/newip/";
        service::ApplyBuildSettings(s);
        options.catalogue.cacheFile = app.path() / "seti.dat";
        options.catalogue.probe = [](const std::vector<std::string>& hosts) {
            return std::vector<int>(hosts.size(), 20);
        };
    }
    void TearDown() override
    {
        for (std::thread& worker : workers) worker.join();
    }

    session::ClientState state;
    CLoginDlg::Options options;
    std::vector<std::thread> workers;
    test::MessageBoxRecorder recorder;
};

TEST_F(LoginWindowSetUpBoxes, WaitForTheShownWindowAndBelongToIt)
{
    struct Case
    {
        const char* name;
        bool cacheFile;  // a catalogue cache exists: the marker page is asked for first
        // How the catalogue's worker runs: on the window's thread during the set-up (true), or
        // on a thread of its own.
        bool workerInline;
        std::string text;
    };
    const Case cases[] = {
        {"the marker page cannot be fetched", true, false,
         std::string(common::kCannotReachServiceMessage.text)},
        {"the worker fails during the set-up", false, true,
         std::string(common::kCannotReachServiceMessage.text)},
        {"the worker fails on its own thread", false, false,
         std::string(common::kCannotReachServiceMessage.text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(app.path() / "seti.dat");
        if (c.cacheFile) std::ofstream(app.path() / "seti.dat") << "x";
        options.catalogue.versionMarker = [] { return catalog::VersionMarkerPage{}; };
        options.catalogue.startWorker = [this, &c](std::function<void()> body) {
            if (c.workerInline)
                body();
            else
                workers.emplace_back(std::move(body));
        };
        CLoginDlg dialog(state, options);
        recorder.boxes.clear();
        std::vector<bool> ownerShown;  // when the box came
        recorder.onShown = [&](const ShownBox& box) {
            ownerShown.push_back(box.parent && box.parent->isVisible());
        };
        test::RunModal(
            dialog,
            [&](CLoginDlg&) { test::ProcessUntil([&] { return !recorder.boxes.empty(); }); },
            kLeftOpen);
        for (std::thread& worker : workers) worker.join();
        workers.clear();
        recorder.onShown = nullptr;
        const std::vector<ShownBox>& shown = recorder.boxes;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].parent, &dialog);
        EXPECT_TRUE(ownerShown.at(0));
    }
}

}  // namespace
}  // namespace ombrix::windows
