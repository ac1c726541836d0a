#pragma once
// CLoginDlg, the first window: user name and password, the remembered account, the four web
// links, the account check, and the update path. While it is open the server catalogue is
// loaded and measured in the background; the workers report to it through its handle.

#include "core/catalogue/catalogue_refresh.h"
#include "core/common/result.h"
#include "core/service/login_result.h"
#include "core/session/client_state.h"
#include "gui/framework/background_call.h"
#include "gui/skin/skin_button.h"
#include "gui/skin/skin_dialog.h"

#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::service {
class CAccountCheck;
}

namespace ombrix::windows {

// What the login window is given besides the client state.
struct LoginWindowOptions
{
    // How the catalogue is probed and where its cache lies (tests measure on loopback).
    catalogue::CatalogueOptions catalogue;
    // Fetches, checks and starts the updater; empty: the service's updater download.
    std::function<common::Status()> downloadUpdater;
    // Ends the process after the update path; empty: exit code 0 at once.
    std::function<void()> endProcess;
    // The program runs from a read-only install (the per-user folder stands in): an
    // update offer is left to the package manager.
    bool readOnlyInstall = false;
    // Runs once the window has been painted for the first time: work for the next window that
    // is done while the user types, not after the click; empty: nothing.
    std::function<void()> afterFirstPaint;
};

class CLoginDlg : public skin::CSkinDialog
{
    Q_OBJECT
public:
    using Options = LoginWindowOptions;

    explicit CLoginDlg(session::ClientState& state, Options options = {},
                       QWidget* parent = nullptr);

    // The nine values for the main window; empty texts and zeros until a login succeeded.
    service::LoginResult Result() const { return login_; }

    // Shows `text` in the status line, then lets the waiting messages through, so that it is
    // painted before a long blocking step.
    void SetStatusText(std::string_view text);

    // Where a press toggles the remember box: the skin's "remember_label" of section
    // "login_win" (left,top,right,bottom, inclusive), by default 208,140,234,153.
    QRect RememberLabelArea() const { return rememberLabel_; }

    // An account check is under way (it runs on a thread of its own; the window stays live).
    bool Checking() const { return check_.Running(); }

protected:
    bool OnInitDialog() override;
    void OnLButtonDown(const QPoint& point) override;
    void OnFirstPainted() override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplySkin();
    void LoadSavedAccount();
    void OnLogin();
    // One press of the login button: what was sent, as typed and as sent, and its check.
    struct Attempt
    {
        std::string typedUser;
        std::string typedPassword;
        std::string user;
        std::string password;
        std::shared_ptr<service::CAccountCheck> check;
    };
    // On the user-interface thread once the attempt's check has returned.
    void OnChecked(const Attempt& attempt, const common::Status& checked);
    void OnRemember();
    void ReadControls();
    void WriteControls();
    // The boxes of the window's set-up wait for the window on screen, which owns them.
    void ShowFailureOnceShown(const common::Failure& failure);
    void ShowPendingFailures();

    session::ClientState& state_;
    Options options_;
    // 1008, 1012, 1013, 1020, 1021, 1046, 1036, in this order.
    std::array<skin::CSkinButton*, 7> buttons_{};
    QRect rememberLabel_;
    bool shown_ = false;  // the window has been on screen
    std::vector<common::Failure> pendingFailures_;

    // Whether a login saves the account: the remember box as last read.
    enum class Remember
    {
        No,
        Yes,
    };
    Remember remember_ = Remember::No;
    int updateFlag_ = 0;
    // The boxes' texts as typed, and the account check's values after a login.
    service::LoginResult login_;
    // The account check of the last press; it holds only copies, so the window may close
    // before it returns.
    framework::BackgroundCall check_{framework::BackgroundCall::AtEnd::Detach};
};

}  // namespace ombrix::windows
