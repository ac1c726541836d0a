#include "gui/windows/main_window.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/platform/desktop_shortcut.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/resources/menu_resources.h"
#include "core/resources/string_resources.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"
#include "core/session/startup.h"
#include "core/session/user_file.h"
#include "gui/framework/control_factory.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/framework/program_icon.h"
#include "gui/windows/about_dialog.h"
#include "gui/windows/alert_colour.h"
#include "gui/windows/line_box_delegate.h"
#include "gui/windows/server_list_dialog.h"
#include "gui/windows/web_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

namespace ombrix::windows {
namespace {

using namespace resources;

constexpr std::string_view kSkinFile = "setting.ini";
constexpr std::string_view kSkinName = "main";
// After the program's title while connected without a notification area, before the line.
constexpr std::string_view kConnectedTitleSuffix = " — 已连接 ";
// The notification of a connection that is up where there is no notification area: its text
// (before the line's name), its action, and the icon of the desktop entry.
constexpr std::string_view kConnectedNotification = "已连接 ";
constexpr std::string_view kOpenWindowAction = "打开";
// What the stop button does while it stands in the connect button's place during a dial.
constexpr std::string_view kCancelDialText = "取消";
constexpr std::string_view kNotificationIcon = "ombrix";

// Read twice: to decode the pictures ahead and to attach the buttons in ApplySkin. A row's
// position is its index in buttons_, so that array needs a place for each row.
struct ButtonKey
{
    int id;
    const char* key;
};
// In the order the window lays them out.
constexpr ButtonKey kButtonKeys[] = {
    {kIdcButtonClose, "IDC_BUTTON_CLOSE"},
    {kIdcButtonMinize, "IDC_BUTTON_MINIZE"},
    {kIdcButtonDisconn, "IDC_BUTTON_DISCONN"},
    {kIdcButtonConnect, "IDC_BUTTON_CONNECT"},
    {kIdcButtonBack, "IDC_BUTTON_BACK"},
    {kIdcButtonCz, "IDC_BUTTON_CZ"},
    {kIdcButtonHelp, "IDC_BUTTON_HELP"},
    {kIdcButtonUsercenter, "IDC_BUTTON_USERCENTER"},
    {kIdcButtonGamelist, "IDC_BUTTON_GAMELIST"},
    {kIdcButtonIplist, "IDC_BUTTON_IPLIST"},
    {kIdcButton5, "IDC_BUTTON5"},
    {kIdcButton6, "IDC_BUTTON6"},
};

// Where the controls go for accounts without the game tier, in client pixels.
struct Move
{
    int id;
    QRect rect;
};
// These rectangles are left, top, width, height. Button 6 ends at 331 + 69 = 400, where the line
// box begins. Connect and disconnect share the corner 441,160, which works because
// SetConnectedButtons shows one and hides the other.
constexpr Move kOtherTierMoves[] = {
    {kIdcButton6, QRect(331, 120, 69, 22)},        {kIdcComboLines, QRect(400, 120, 200, 80)},
    {kIdcButtonIplist, QRect(610, 118, 67, 24)},   {kIdcButtonConnect, QRect(441, 160, 100, 56)},
    {kIdcButtonDisconn, QRect(441, 160, 100, 53)},
};

// The desktop entry of the first start: the program, started in its folder. Failures stay
// silent; the key says the shortcut was offered either way.
void CreateProgramShortcut()
{
    const std::filesystem::path folder = common::AppFolder();
    platform::CreateDesktopShortcut(common::kProductName, common::AppPath(), folder,
                                    folder / "ombrix.png");
}

void Show(QWidget* control, bool shown)
{
    // A control that the template lacks is skipped. Showing also enables, whatever the control's
    // state was before.
    if (!control) return;
    control->setEnabled(shown);
    control->setVisible(shown);
}

}  // namespace

void DecodeMainWindowSkinAhead(skin::SkinPicturesAhead& ahead)
{
    // Uses the same table, file and section as ApplySkin, so the pictures decoded here are the
    // ones the window asks for later. It needs no window, so it can run while the login is still
    // open.
    std::vector<std::string> keys;
    for (const ButtonKey& b : kButtonKeys) keys.emplace_back(b.key);
    ahead.Start(std::string(kSkinFile), std::string(kSkinName), std::move(keys));
}

CTunrelDlg::CTunrelDlg(session::ClientState& state, Options options, QWidget* parent)
    : CSkinDialog(MainDialogTemplate(), parent),
      state_(state),
      options_(std::move(options)),
      newsPane_(*this, options_.createNewsPane, [this] { return NewsPaneArea(); })
{
    setWindowIcon(framework::LoadIconResource(framework::kProgramIcon));
    tray_.SetTargetWnd(this);
    reconnect_ = MakeReconnectDriver();

    MapClicked(kIdcButtonClose, [this] { OnClose(); });
    MapClicked(kIdcButtonMinize, [this] { showMinimized(); });
    MapClicked(kIdcButtonConnect, [this] { OnConnect(); });
    MapClicked(kIdcButtonDisconn, [this] { OnDisconnectButton(); });
    MapClicked(kIdcButtonBack, [] { OpenWebPage(service::PasswordHelpPageUrl()); });
    MapClicked(kIdcButtonCz, [] { OpenWebPage(service::PurchasePageUrl()); });
    MapClicked(kIdcButtonHelp, [] { OpenWebPage(service::HelpPageUrl()); });
    MapClicked(kIdcButtonGamelist, [this] { OnChooseGame(); });
    MapClicked(kIdcButtonIplist, [this] { OnChooseLine(); });
    MapClicked(kIdOk, [] {});  // the window does not end on OK
    MapClicked(kIdTrayDisconnect, [this] { OnDisconnect(); });
    MapClicked(kIdTrayShowWindow, [this] { ShowWindowFromTray(); });
    MapClicked(kIdTrayHideWindow, [this] { HideWindowToTray(); });
    MapMessage(framework::kWmNetCheckDone,
               [this](std::uintptr_t, std::intptr_t lParam) { return OnReady(lParam); });
    MapMessage(framework::kWmElapsedTick, [this](std::uintptr_t seconds, std::intptr_t which) {
        OnElapsedTick(seconds, which);
        return std::intptr_t{0};
    });
    MapMessage(framework::kWmConfirmSlowLine, [this](std::uintptr_t, std::intptr_t) {
        return std::intptr_t{framework::ShowMessageBox(this, common::kSlowLineQuestion,
                                                       common::MessageIcon::None,
                                                       common::MessageButtons::YesNoCancel) ==
                             common::MessageAnswer::Yes};
    });
    MapMessage(framework::kWmWarnBeforeDial, [this](std::uintptr_t, std::intptr_t lParam) {
        // Once a run: the system's parts do not change between one dial and the next.
        if (!warnedBeforeDial_) {
            warnedBeforeDial_ = true;
            framework::ShowMessageBox(this, *reinterpret_cast<const std::string*>(lParam),
                                      common::MessageIcon::Warning);
        }
        return std::intptr_t{0};
    });
    MapMessage(framework::kWmSysCommand, [this](std::uintptr_t command, std::intptr_t) {
        OnSysCommand(static_cast<unsigned>(command));
        return std::intptr_t{0};
    });
}

CTunrelDlg::~CTunrelDlg()
{
    // The workers' sends must not wait for a window that is going: the window leaves the
    // message layer first, then they are stopped.
    DestroyWindow();
    dial_.CancelAndWait();
    elapsedWorker_.reset();
    startupWorkers_.reset();
    newsPane_.Destroy();
}

bool CTunrelDlg::OnInitDialog()
{
    StartupWorkerOptions startup = options_.startup;
    if (startup.lookupUrl.empty()) startup.lookupUrl = service::AddressLookupPageUrl();
    startupWorkers_ =
        std::make_unique<StartupWorkers>(GetSafeHwnd(), state_.SharedCatalogue(), startup);
    startupWorkers_->SetShown(OnScreen());

    CSkinDialog::OnInitDialog();
    setWindowIcon(framework::LoadIconResource(framework::kProgramIcon));

    connected_ = false;
    ApplySkin();
    lineWatch_ =
        std::make_unique<LineWatch>(*this, state_.Monitor(), tray_, options_.tunnelGateway);
    // The line box's entries show each line's figures beside its name.
    if (QComboBox* lines = LineBox())
        lines->view()->setItemDelegate(new LineBoxDelegate(state_, lines->view()));
    state_.lineChoice = session::LineChoice::NotReady;
    state_.gamesLoaded = false;
    SetDlgItemText(kIdcEditElapsed, session::kElapsedZeroText);
    RefreshNewsPane();

    ShowAccount();
    setWindowTitle(QString::fromUtf8(common::kClientTitle));
    SetStatusText(state_.login.updateByPackage ? common::kUpdateByPackageStatus
                                               : common::kLoggedInStatus);
    ReadUserFile();
    SetDlgItemText(kIdcStaticLineChoice, common::kAutoLineChoiceText);
    MaybeCreateShortcut();
    if (const common::Status loaded =
            session::LoadGames(state_, common::kMainWindowGameFileMessage);
        !loaded)
        ShowFailureOnceShown(loaded.failure());
    return true;
}

void CTunrelDlg::ApplySkin()
{
    LoadSkin(kSkinFile, kSkinName);
    for (std::size_t i = 0; i < std::size(kButtonKeys); ++i)
        buttons_[i] = AttachSkinButton(kButtonKeys[i].id, kButtonKeys[i].key, kSkinFile, kSkinName);
    // The template's layout is the one for the game tier. Other accounts lose the three game
    // controls, and the rest moves into the free space.
    if (state_.login.serviceTier == service::kGameTier) return;
    for (int id : {kIdcButtonGamelist, kIdcButton5, kIdcComboGames}) Show(GetDlgItem(id), false);
    for (const Move& move : kOtherTierMoves) {
        if (QWidget* control = GetDlgItem(move.id)) {
            framework::MoveControl(control, move.rect);
            control->update();
        }
    }
}

void CTunrelDlg::ShowAccount()
{
    const service::LoginResult& account = state_.login;
    // The coloured label is made once and before the text is written below, so that the text lands
    // in it.
    if (account.expired != 0 && !validityLabel_) {
        validityLabel_ = new skin::CColorStatic(this);
        SubclassDlgItem(kIdcStaticValidity, validityLabel_);
        validityLabel_->SetLabelColor(AlertColour());
    }
    SetDlgItemText(kIdcStaticValidity, account.validity);
    SetDlgItemText(kNoControlId, account.serviceName);
    SetDlgItemText(kIdcStaticBalance, account.balance);
    SetDlgItemText(kIdcEditStartupStatus, common::kReadingLinesText);
    framework::PumpMessages();
}

void CTunrelDlg::ReadUserFile()
{
    const session::UserChoices choices =
        session::RestoreUserChoices(state_, state_.login.serviceTier);
    if (choices.failure) ShowFailureOnceShown(*choices.failure);
    if (!choices.fileRead) return;
    for (const std::string& game : choices.games) GameBox()->addItem(QString::fromUtf8(game));
    if (!choices.lineEntry.empty()) {
        LineBox()->addItem(QString::fromUtf8(choices.lineEntry));
        LineBox()->setEnabled(choices.lineBoxEnabled);
    }
    LineBox()->setCurrentIndex(LineBox()->count() > 0 ? 0 : -1);
    GameBox()->setCurrentIndex(GameBox()->count() > 0 ? 0 : -1);
}

void CTunrelDlg::WriteUserFile()
{
    std::vector<std::string> entries;
    for (int i = 0; i < GameBox()->count(); ++i)
        entries.push_back(GameBox()->itemText(i).toStdString());
    // The line comes from lastLine in the client state, not from the line box, so a line that was
    // merely selected is not what gets written.
    session::WriteUserFile(session::ComposeUserText(GameBox()->currentText().toStdString(), entries,
                                                    state_.lastLine.address, state_.lastLine.name));
}

void CTunrelDlg::MaybeCreateShortcut()
{
    if (service::ReadSettingInt(service::kInformationSection, "shortcut", 0) != 0) return;
    // Written before the shortcut is made, so a program that ends in between does not offer it a
    // second time.
    service::WriteSettingText(service::kInformationSection, "shortcut", "1");
    if (options_.createShortcut)
        options_.createShortcut();
    else
        CreateProgramShortcut();
}

void CTunrelDlg::ShowFailureOnceShown(const common::Failure& failure)
{
    pendingFailures_.push_back(failure);
    if (isVisible()) QTimer::singleShot(0, this, [this] { ShowPendingFailures(); });
}

void CTunrelDlg::ShowPendingFailures()
{
    // Hidden again before its turn came: the boxes wait for the next show.
    if (!isVisible()) return;
    std::vector<common::Failure> failures;
    failures.swap(pendingFailures_);
    for (const common::Failure& failure : failures) framework::ShowFailure(this, failure);
}

void CTunrelDlg::SetStatusText(std::string_view text)
{
    SetDlgItemText(kIdcStaticStatus, text);
}

// ---- the news pane -------------------------------------------------------------------------

QRect CTunrelDlg::NewsPaneArea() const
{
    // The rectangle of the hidden group box 1030.
    const QWidget* area = GetDlgItem(kIdcGroupNews);
    return area ? area->geometry() : QRect();
}

void CTunrelDlg::RefreshNewsPane()
{
    newsPane_.Refresh();
}

void CTunrelDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    // After the show has reached the window system, so that the box has its owner there.
    if (!pendingFailures_.empty()) QTimer::singleShot(0, this, [this] { ShowPendingFailures(); });
    newsPane_.WindowOnScreen();
    OnScreenChanged();
}

void CTunrelDlg::hideEvent(QHideEvent* event)
{
    CSkinDialog::hideEvent(event);
    newsPane_.WindowOffScreen();
    OnScreenChanged();
}

void CTunrelDlg::changeEvent(QEvent* event)
{
    CSkinDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized())
        newsPane_.WindowOffScreen();
    else
        newsPane_.WindowOnScreen();
    OnScreenChanged();
}

bool CTunrelDlg::OnScreen() const
{
    return isVisible() && !isMinimized();
}

void CTunrelDlg::OnScreenChanged()
{
    const bool onScreen = OnScreen();
    if (startupWorkers_) startupWorkers_->SetShown(onScreen);
    if (elapsedWorker_) elapsedWorker_->SetShown(onScreen);
    if (lineWatch_) lineWatch_->SetOnScreen(onScreen);
    if (onScreen) ShowElapsedTime();
}

void CTunrelDlg::ShowElapsedTime()
{
    if (elapsedShown_) return;
    elapsedShown_ = true;
    ++elapsedTextsSet_;
    SetDlgItemText(kIdcEditElapsed, session::ElapsedClock::AfterTicks(elapsedTicks_).Text());
}

// ---- closing, system menu ------------------------------------------------------------------

void CTunrelDlg::OnClose()
{
    if (dial_.Running()) {
        // The dial's worker still writes the last line: the window ends after its return.
        closeAfterDial_ = true;
        dial_.Cancel();
        return;
    }
    reconnect_->Stop();
    WriteUserFile();
    EndDialog(kIdOk);
}

void CTunrelDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // A frameless window has no title bar to open its system menu from: a right click on its
    // free surface does.
    ShowSystemMenu(event->globalPos());
}

void CTunrelDlg::ShowSystemMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(QString::fromUtf8(common::kMinimiseMenuText), this, [this] { showMinimized(); });
    menu.addAction(QString::fromUtf8(common::kCloseMenuText), this, [this] { close(); });
    const std::string_view about = LoadResourceString(kAboutMenuString);
    if (!about.empty()) {
        menu.addSeparator();
        // Takes the same way as a system menu command, through the handler mapped for
        // kWmSysCommand to OnSysCommand.
        menu.addAction(QString::fromUtf8(about), this,
                       [this] { SendMessage(framework::kWmSysCommand, framework::kIdmAbout); });
    }
    menu.exec(globalPos);
}

void CTunrelDlg::OnSysCommand(unsigned command)
{
    // The low four bits of a system command are reserved by Windows and are masked off: 0x0013 and
    // 0x001F both become 0x0010. The number of the About entry must therefore have these bits
    // clear.
    if ((command & 0xFFF0u) == framework::kIdmAbout) {
        CAboutDlg about(this);
        about.DoModal();
    }
}

// ---- connect and disconnect ----------------------------------------------------------------

void CTunrelDlg::OnConnect()
{
    // A press during the dial (the stop button stands in its place) cancels it.
    if (dial_.Running()) {
        dial_.Cancel();
        return;
    }
    if (state_.lineChoice == session::LineChoice::NotReady) return;
    const session::ConnectChoice choice{LineBox()->currentText().toStdString(),
                                        GameBox()->currentText().toStdString()};
    // The dial waits for NetworkManager: it runs off the user-interface thread and reaches the
    // window through its handle. Until it returns, the client state's line choice and last
    // line are the worker's, so the lists stay locked.
    const framework::WindowHandle window = GetSafeHwnd();
    // The failure box names what the system lacks; a link without MPPE is not kept.
    static const session::DoctorProbes probes = session::SystemDoctorProbes();
    auto dial = [this, window, choice](std::stop_token stop) {
        session::ConnectContext context;
        context.dialer = &dialer_;
        context.probes = &probes;
        context.stop = std::move(stop);
        context.setStatusText = [window](std::string_view text) {
            window.SetItemText(kIdcStaticStatus, text);
        };
        context.confirmSlowLine = [window] {
            return window.SendMessage(framework::kWmConfirmSlowLine) != 0;
        };
        // The dial goes on once the box has been answered, as the command line's does.
        context.warn = [window](std::string_view text) {
            const std::string held(text);
            window.SendMessage(framework::kWmWarnBeforeDial, 0,
                               reinterpret_cast<std::intptr_t>(&held));
        };
        return session::RunConnectCommand(state_, context, choice);
    };
    listsBeforeDial_ = {GameBox()->isEnabled(), LineBox()->isEnabled()};
    SetListsEnabled(false);
    // The stop button ends the dial as it ends a connection.
    SetConnectedButtons(true);
    if (dial_.Start(dial, [this, choice](session::ConnectReport report) {
            OnConnectDone(choice, std::move(report));
        }))
        SetStopButtonCancels(true);
    else
        OnConnectDone(choice, dial({}));
}

void CTunrelDlg::OnConnectDone(const session::ConnectChoice& choice, session::ConnectReport report)
{
    GameBox()->setEnabled(listsBeforeDial_.first);
    LineBox()->setEnabled(listsBeforeDial_.second);
    SetStopButtonCancels(false);
    SetConnectedButtons(connected_);
    if (dial_.Cancelled() || closeAfterDial_) {
        // Nothing of the cancelled dial stays: a tunnel that came up before the cancel goes.
        dialer_.HangUp();
        connected_ = false;
        SetConnectedButtons(false);
        SetStatusText(common::kDisconnectedStatus);
        if (closeAfterDial_) OnClose();
        return;
    }
    if (report.failure) framework::ShowFailure(this, *report.failure);
    if (!report.finalStatus.empty()) SetStatusText(report.finalStatus);

    switch (report.outcome) {
        case session::ConnectOutcome::Connected:
            connected_ = true;
            HideWindowToTray();
            // Without a notification area the minimised window is the way back: its title
            // says that the connection is up, and a notification's action brings it back.
            if (!CSystemTray::IsAvailable()) {
                setWindowTitle(QString::fromUtf8(common::kClientTitle) +
                               QString::fromUtf8(kConnectedTitleSuffix) +
                               QString::fromUtf8(report.lineName));
                notification_.Show(common::kProductName, kNotificationIcon,
                                   std::string(kConnectedNotification) + report.lineName,
                                   kOpenWindowAction, [this] { ShowWindowFromTray(); });
            }
            SetConnectedButtons(true);
            if (report.routeFailure) framework::ShowFailure(this, *report.routeFailure);
            CreateTrayIcon();
            lineWatch_->Start(report.lineAddress);
            elapsedTicks_ = 0;
            elapsedShown_ = false;
            elapsedWorker_ = std::make_unique<ElapsedTimeWorker>(
                GetSafeHwnd(), ++connection_, options_.elapsedInterval, OnScreen());
            reconnect_->Start(choice, report);
            SetListsEnabled(false);
            update();
            break;
        case session::ConnectOutcome::Failed:
            connected_ = false;
            SetConnectedButtons(false);
            break;
        case session::ConnectOutcome::AlreadyOnline:
            return;  // no news refresh: the command stopped at its check
        case session::ConnectOutcome::UnknownLine:
            SetStatusText(common::kUnknownLineStatus);  // text typed into the box
            break;
        default:
            break;
    }
    RefreshNewsPane();
}

void CTunrelDlg::SetConnectedButtons(bool connected)
{
    Show(GetDlgItem(kIdcButtonConnect), !connected);
    Show(GetDlgItem(kIdcButtonDisconn), connected);
}

void CTunrelDlg::SetStopButtonCancels(bool cancels)
{
    QWidget* stop = GetDlgItem(kIdcButtonDisconn);
    if (!stop || cancels == stopButtonCancels_) return;
    stopButtonCancels_ = cancels;
    // The skin's own tip comes back after the dial.
    if (cancels) stopButtonTip_ = stop->toolTip();
    stop->setToolTip(cancels ? QString::fromUtf8(kCancelDialText) : stopButtonTip_);
    stop->setAccessibleName(cancels ? QString::fromUtf8(kCancelDialText) : QString());
}

void CTunrelDlg::SetListsEnabled(bool enabled)
{
    GameBox()->setEnabled(enabled);
    LineBox()->setEnabled(enabled);
}

void CTunrelDlg::OnElapsedTick(std::uintptr_t seconds, std::intptr_t connection)
{
    // Ticks of a worker that was stopped may still be queued.
    if (!elapsedWorker_ || connection != connection_) return;
    elapsedTicks_ = seconds;
    elapsedShown_ = false;
    if (OnScreen()) ShowElapsedTime();
}

void CTunrelDlg::OnDisconnect()
{
    if (dial_.Running()) {
        dial_.Cancel();  // its return shows the disconnected state
        return;
    }
    reconnect_->Stop();  // the user's end: no try follows
    elapsedWorker_.reset();
    if (lineWatch_) lineWatch_->Stop();
    dialer_.HangUp();
    connected_ = false;
    notification_.Close();
    setWindowTitle(QString::fromUtf8(common::kClientTitle));
    SetConnectedButtons(false);
    SetListsEnabled(true);
    SetStatusText(common::kDisconnectedStatus);
    update();
    framework::PumpMessages();
}

void CTunrelDlg::OnDisconnectButton()
{
    if (dial_.Running()) {
        dial_.Cancel();  // its return shows the disconnected state
        return;
    }
    OnDisconnect();
    RefreshNewsPane();
    if (options_.renewAddresses)
        options_.renewAddresses();
    else
        session::RenewAddresses();
}

// ---- tray ----------------------------------------------------------------------------------

void CTunrelDlg::CreateTrayIcon()
{
    // The icon is made at the first connection and kept, so later connections must not create it
    // again.
    if (trayCreated_) return;
    trayCreated_ = true;
    tray_.CreateTrayIcon(nullptr, framework::kWmNetCheckDone, common::kTrayToolTip, windowIcon(),
                         kTrayMenu, false, common::kTrayBalloonText, common::kTrayBalloonTitle,
                         BalloonIcon::Warning, 20);
}

void CTunrelDlg::HideWindowToTray()
{
    // Without a notification area the window could not be found again: it is minimised.
    if (tray_.IsIconVisible() || CSystemTray::IsAvailable())
        hide();
    else
        showMinimized();
    // The tray's default command is the opposite of the window's state: show while it is hidden,
    // hide while it is shown. ShowWindowFromTray sets the other one.
    tray_.SetDefaultCommand(kIdTrayShowWindow, false);
}

void CTunrelDlg::ShowWindowFromTray()
{
    notification_.Close();
    showNormal();
    raise();
    activateWindow();
    tray_.SetDefaultCommand(kIdTrayHideWindow, false);
}

}  // namespace ombrix::windows
