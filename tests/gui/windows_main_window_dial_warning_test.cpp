// The main window tells, before its first dial of the run, that the system's L2TP plugin is
// too old to negotiate MPPE: a warning box owned by the window, answered before the dial
// starts; the dial then goes on. A plugin that negotiates MPPE gets no box. The dials go to the
// scripted NetworkManager, whose stand-in plugin announces the version the case names.

#include "main_window_fixture.h"

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/session/dial_doctor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace ombrix::windows {
namespace {

using namespace resources;

class MainWindowDialWarning : public MainWindowBase
{
protected:
    void SetUp() override
    {
        MainWindowBase::SetUp();
        // What NetworkManager had been asked when each box came.
        recorder.onShown = [this](const framework::ShownBox&) {
            activations.push_back(mock_ ? mock_->Events("activate").size() : 0);
        };
        options.renewAddresses = [] {};
        options.createShortcut = [] {};
        options.elapsedInterval = std::chrono::hours(1);
        state.login.serviceTier = 1;
        SetLines(Lines(2));
        StartNetworkManager();
    }

    bool ClickAndWaitForTheDial(CTunrelDlg& d, int id)
    {
        Click(d, id);
        return test::ProcessUntil([&] { return !d.Dialing(); });
    }

    std::vector<std::size_t> activations;  // NetworkManager's, when the box of that index came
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
        activations.clear();
        const std::size_t activationsBefore = mock_->Events("activate").size();
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            // Two dials in the run: the box comes before the first only.
            for (int dial = 0; dial < 2; ++dial) {
                ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
                EXPECT_EQ(mock_->Events("activate").size(), activationsBefore + dial + 1);
                if (d.Connected()) Command(d, kIdTrayDisconnect);
            }
        });
        std::vector<std::string> warnings;
        ASSERT_EQ(activations.size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].text == session::MppeUnavailableText(c.version)) {
                warnings.push_back(boxes[i].text);
                EXPECT_EQ(activations[i], activationsBefore);  // before the dial
                EXPECT_EQ(boxes[i].icon, common::MessageIcon::Warning);
                EXPECT_EQ(boxes[i].parent, &dialog);
            }
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ombrix::windows
