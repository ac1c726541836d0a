// The main window's side of reconnecting: what it shows while the connection keeper dials the
// same line again, and its disconnected state when the keeper gives up.

#include "core/common/messages.h"
#include "gui/framework/message_box.h"
#include "gui/windows/main_window.h"

namespace ombrix::windows {

std::unique_ptr<ReconnectDriver> CTunrelDlg::MakeReconnectDriver()
{
    ReconnectDriver::Window window;
    window.setStatus = [this](std::string_view text) { SetStatusText(text); };
    window.setToolTip = [this](std::string_view text) { tray_.SetToolTipText(text); };
    window.showBalloon = [this](std::string_view text) {
        tray_.ShowBalloon(text, common::kTrayBalloonTitle, BalloonIcon::Information, 5);
    };
    window.reconnecting = [this] {
        if (lineWatch_) lineWatch_->Reconnecting();
    };
    window.reconnected = [this](const std::string& serverAddress) {
        if (lineWatch_) lineWatch_->Reconnected(serverAddress);
    };
    window.gaveUp = [this](const std::optional<common::Failure>& failure) {
        ShowWindowFromTray();
        OnDisconnect();
        tray_.SetToolTipText(common::kTrayToolTip);
        if (failure) framework::ShowFailure(this, *failure);
    };
    return std::make_unique<ReconnectDriver>(state_, dialer_, options_.reconnect, std::move(window),
                                             this);
}

}  // namespace ombrix::windows
