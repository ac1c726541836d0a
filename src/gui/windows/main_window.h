#pragma once
// CTunrelDlg, the main window: the account, the user's public address, the game and line
// choice, connect and disconnect, the elapsed connection time, the news pane; while connected it
// hides in the notification area. It works on the client state that start-up hands it.

#include "core/catalogue/catalogue_refresh.h"
#include "core/net/dialer.h"
#include "core/session/client_state.h"
#include "core/session/connect_step.h"
#include "core/session/elapsed_clock.h"
#include "gui/framework/desktop_notification.h"
#include "gui/skin/color_static.h"
#include "gui/skin/skin_button.h"
#include "gui/skin/skin_dialog.h"
#include "gui/skin/skin_pictures_ahead.h"
#include "gui/windows/client_tray.h"
#include "gui/windows/dial_worker.h"
#include "gui/windows/line_watch.h"
#include "gui/windows/main_window_workers.h"
#include "gui/windows/news_pane_slot.h"
#include "gui/windows/reconnect_driver.h"
#include "gui/windows/server_list_dialog.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QMenu;

namespace ombrix::windows {

// What the main window is given besides the client state.
struct MainWindowOptions
{
    // Makes the news pane, a visible child of the window in `area`; empty: no pane.
    std::function<QWidget*(QWidget* parent, const QRect& area)> createNewsPane;
    // The start-up workers; the lookup page defaults to the build's setting.
    StartupWorkerOptions startup;
    // The address renewal after the disconnect button; empty: session::RenewAddresses.
    std::function<void()> renewAddresses;
    // The desktop shortcut of the first start; empty: the desktop entry in the user's
    // desktop folder.
    std::function<void()> createShortcut;
    // How a dropped connection is watched and dialled again.
    ReconnectOptions reconnect;
    // How the server list dialog measures lines and runs its worker.
    ServerListOptions serverList;
    // The elapsed-time worker's step (tests run it faster).
    std::chrono::milliseconds elapsedInterval = std::chrono::seconds(1);
    // The gateway of the connection that is up, for the line's monitor; empty: NetworkManager's.
    LineWatch::Gateway tunnelGateway;
};

// Starts decoding the main window's skin pictures (its mask's outline, its buttons' strips) on a
// thread of `ahead`'s, so that the window built after the login takes them decoded.
void DecodeMainWindowSkinAhead(skin::SkinPicturesAhead& ahead);

class CTunrelDlg : public skin::CSkinDialog
{
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    explicit CTunrelDlg(session::ClientState& state, Options options = {},
                        QWidget* parent = nullptr);
    ~CTunrelDlg() override;

    // Shows `text` in the status line; the long work runs on workers, so it is painted as the
    // event loop turns.
    void SetStatusText(std::string_view text);
    // One news pane at a time in the rectangle of the hidden group box 1030.
    void RefreshNewsPane();

    const ReconnectDriver& Reconnect() const { return *reconnect_; }
    bool Connected() const { return connected_; }
    // The connect's dial is under way (on a thread of its own; the window stays live).
    bool Dialing() const { return dial_.Running(); }
    QWidget* NewsPane() const { return newsPane_.Pane(); }
    net::CRasTunrel& Dialer() { return dialer_; }
    const CTunrelTray& Tray() const { return tray_; }
    // Where the desktop has no notification area: the notification of a connection that is up.
    framework::DesktopNotification& Notification() { return notification_; }
    LineWatch* ConnectedLine() const { return lineWatch_.get(); }
    // The start-up's and the connection's workers, while there are any (tests look at whether
    // they wait for the window).
    const StartupWorkers* Startup() const { return startupWorkers_.get(); }
    const ElapsedTimeWorker* ElapsedTime() const { return elapsedWorker_.get(); }
    // How often the elapsed time's text was set: a hidden window sets it only when it shows.
    int ElapsedTextsSet() const { return elapsedTextsSet_; }

protected:
    bool OnInitDialog() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplySkin();
    void ShowAccount();
    void ReadUserFile();
    void WriteUserFile();
    void MaybeCreateShortcut();
    // A failure of the set-up waits for the window to be on screen: its box then opens over
    // the window (a box without an owner on screen lands wherever the compositor puts it).
    void ShowFailureOnceShown(const common::Failure& failure);
    void ShowPendingFailures();

    void OnClose();
    void OnConnect();
    void OnConnectDone(const session::ConnectChoice& choice, session::ConnectReport report);
    void OnDisconnect();
    void OnDisconnectButton();
    void OnChooseGame();
    void OnChooseLine();
    std::intptr_t OnReady(std::intptr_t lParam);
    void OnElapsedTick(std::uintptr_t seconds, std::intptr_t connection);
    void OnSysCommand(unsigned command);
    void ShowSystemMenu(const QPoint& globalPos);
    void ShowWindowFromTray();
    void HideWindowToTray();
    void CreateTrayIcon();
    void SetConnectedButtons(bool connected);
    // During a dial the stop button cancels it, and says so ("取消").
    void SetStopButtonCancels(bool cancels);
    void SetListsEnabled(bool enabled);
    // Whether the window is on screen: shown and not minimised.
    bool OnScreen() const;
    // The window came on screen or left it: the work meant for a shown window goes on or
    // pauses, and what changed meanwhile is shown.
    void OnScreenChanged();
    void ShowElapsedTime();
    std::unique_ptr<ReconnectDriver> MakeReconnectDriver();  // main_window_reconnect.cpp
    QRect NewsPaneArea() const;

    QComboBox* GameBox() const;
    QComboBox* LineBox() const;

    session::ClientState& state_;
    Options options_;
    // Attached to 1034 when the account is expired.
    skin::CColorStatic* validityLabel_ = nullptr;
    // The twelve skinned buttons, in the order the skin places them.
    std::array<skin::CSkinButton*, 12> buttons_{};
    net::CRasTunrel dialer_;
    // After dialer_, which its dial uses: it is cancelled and waited for first.
    DialWorker dial_;
    // The window was closed during a dial: it ends once the cancelled dial has returned.
    bool closeAfterDial_ = false;
    // The stop button stands for the dial's cancel; its skin tip meanwhile.
    bool stopButtonCancels_ = false;
    QString stopButtonTip_;
    // The dial's worker has told of a system that cannot encrypt the link (once a run).
    bool warnedBeforeDial_ = false;
    // Whether the game and line boxes took input before the dial locked them.
    std::pair<bool, bool> listsBeforeDial_{true, true};
    bool connected_ = false;
    CTunrelTray tray_;
    bool trayCreated_ = false;
    framework::DesktopNotification notification_;
    std::unique_ptr<LineWatch> lineWatch_;
    NewsPaneSlot newsPane_;

    std::unique_ptr<StartupWorkers> startupWorkers_;
    std::unique_ptr<ElapsedTimeWorker> elapsedWorker_;
    // After dialer_ and tray_: it goes first and the hang-up of dialer_'s end is no drop.
    std::unique_ptr<ReconnectDriver> reconnect_;
    std::intptr_t connection_ = 0;  // which connection the elapsed ticks belong to
    // The newest tick of the connection's clock; the text shows it while the window is on
    // screen, and a hidden window lays nothing out until it shows.
    std::uintptr_t elapsedTicks_ = 0;
    bool elapsedShown_ = true;
    int elapsedTextsSet_ = 0;
    bool readyHandled_ = false;
    std::vector<common::Failure> pendingFailures_;
};

}  // namespace ombrix::windows
