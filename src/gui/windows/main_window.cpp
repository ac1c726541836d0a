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
#include "core/session/line_list.h"
#include "core/session/startup.h"
#include "core/session/user_file.h"
#include "gui/framework/control_factory.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/framework/program_icon.h"
#include "gui/windows/about_dialog.h"
#include "gui/windows/alert_colour.h"
#include "gui/windows/game_list_dialog.h"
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
    if (!control) return;
    control->setEnabled(shown);
    control->setVisible(shown);
}

}  // namespace

void DecodeMainWindowSkinAhead(skin::SkinPicturesAhead& ahead)
{
    std::vector<std::string> keys;
    for (const ButtonKey& b : kButtonKeys) keys.emplace_back(b.key);
    ahead.Start(std::string(kSkinFile), std::string(kSkinName), std::move(keys));
}

CTunrelDlg::CTunrelDlg(session::ClientState& state, Options options, QWidget* parent)
    : CSkinDialog(MainDialogTemplate(), parent), state_(state), options_(std::move(options))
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
    elapsedWorker_.reset();
    startupWorkers_.reset();
    DestroyNewsPane();
}

QComboBox* CTunrelDlg::GameBox() const
{
    return GetDlgItemAs<QComboBox>(kIdcComboGames);
}

QComboBox* CTunrelDlg::LineBox() const
{
    return GetDlgItemAs<QComboBox>(kIdcComboLines);
}

bool CTunrelDlg::OnInitDialog()
{
    StartupWorkerOptions startup = options_.startup;
    if (startup.lookupUrl.empty()) startup.lookupUrl = service::AddressLookupPageUrl();
    startupWorkers_ =
        std::make_unique<StartupWorkers>(GetSafeHwnd(), state_.SharedCatalogue(), startup);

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
        framework::ShowFailure(this, loaded.failure());
    return true;
}

void CTunrelDlg::ApplySkin()
{
    LoadSkin(kSkinFile, kSkinName);
    for (std::size_t i = 0; i < std::size(kButtonKeys); ++i)
        buttons_[i] = AttachSkinButton(kButtonKeys[i].id, kButtonKeys[i].key, kSkinFile, kSkinName);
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
    if (choices.failure) framework::ShowFailure(this, *choices.failure);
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
    session::WriteUserFile(session::ComposeUserText(GameBox()->currentText().toStdString(), entries,
                                                    state_.lastLine.address, state_.lastLine.name));
}

void CTunrelDlg::MaybeCreateShortcut()
{
    if (service::ReadSettingInt(service::kInformationSection, "shortcut", 0) != 0) return;
    service::WriteSettingText(service::kInformationSection, "shortcut", "1");
    if (options_.createShortcut)
        options_.createShortcut();
    else
        CreateProgramShortcut();
}

void CTunrelDlg::SetStatusText(std::string_view text)
{
    update();
    SetDlgItemText(kIdcStaticStatus, text);
    framework::PumpMessages();
}

// ---- the news pane -------------------------------------------------------------------------

void CTunrelDlg::DestroyNewsPane()
{
    delete newsPane_.data();
    newsPane_ = nullptr;
}

void CTunrelDlg::RefreshNewsPane()
{
    DestroyNewsPane();
    newsPaneWanted_ = true;
    // The page is loaded only in a window on screen: a hidden one makes it when it is shown.
    if (!isVisible() || isMinimized()) return;
    QTimer::singleShot(0, this, [this] {
        if (!newsPaneWanted_ || newsPane_ || !isVisible() || isMinimized()) return;
        newsPaneWanted_ = false;
        QWidget* area = GetDlgItem(kIdcGroupNews);
        if (!area || !options_.createNewsPane) return;
        newsPane_ = options_.createNewsPane(this, area->geometry());
    });
}

void CTunrelDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    if (newsPaneWanted_) RefreshNewsPane();
}

void CTunrelDlg::hideEvent(QHideEvent* event)
{
    CSkinDialog::hideEvent(event);
    if (newsPane_) {
        DestroyNewsPane();
        newsPaneWanted_ = true;
    }
}

void CTunrelDlg::changeEvent(QEvent* event)
{
    CSkinDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized() && newsPane_) {
        DestroyNewsPane();
        newsPaneWanted_ = true;
    } else if (!isMinimized() && newsPaneWanted_) {
        RefreshNewsPane();
    }
}

// ---- closing, system menu ------------------------------------------------------------------

void CTunrelDlg::OnClose()
{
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
        menu.addAction(QString::fromUtf8(about), this,
                       [this] { SendMessage(framework::kWmSysCommand, framework::kIdmAbout); });
    }
    menu.exec(globalPos);
}

void CTunrelDlg::OnSysCommand(unsigned command)
{
    if ((command & 0xFFF0u) == framework::kIdmAbout) {
        CAboutDlg about(this);
        about.DoModal();
    }
}

// ---- connect and disconnect ----------------------------------------------------------------

void CTunrelDlg::OnConnect()
{
    if (state_.lineChoice == session::LineChoice::NotReady) return;
    session::ConnectContext context;
    context.dialer = &dialer_;
    // The failure box names what the system lacks; a link without MPPE is not kept.
    static const session::DoctorProbes probes = session::SystemDoctorProbes();
    context.probes = &probes;
    context.setStatusText = [this](std::string_view text) { SetStatusText(text); };
    context.confirmSlowLine = [this] {
        return framework::ShowMessageBox(this, common::kSlowLineQuestion, common::MessageIcon::None,
                                         common::MessageButtons::YesNoCancel) ==
               common::MessageAnswer::Yes;
    };

    session::ConnectChoice choice{LineBox()->currentText().toStdString(),
                                  GameBox()->currentText().toStdString()};
    const session::ConnectReport report = session::RunConnectCommand(state_, context, choice);
    if (report.failure) framework::ShowFailure(this, *report.failure);
    if (!report.finalStatus.empty()) SetStatusText(report.finalStatus);

    switch (report.outcome) {
        case session::ConnectOutcome::Connected:
            connected_ = true;
            HideWindowToTray();
            SetConnectedButtons(true);
            if (report.routeFailure) framework::ShowFailure(this, *report.routeFailure);
            CreateTrayIcon();
            lineWatch_->Start(report.lineAddress);
            elapsedWorker_ = std::make_unique<ElapsedTimeWorker>(GetSafeHwnd(), ++connection_,
                                                                 options_.elapsedInterval);
            reconnect_->Start(choice, report);
            SetListsEnabled(false);
            update();
            framework::PumpMessages();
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

void CTunrelDlg::SetListsEnabled(bool enabled)
{
    GameBox()->setEnabled(enabled);
    LineBox()->setEnabled(enabled);
}

void CTunrelDlg::OnElapsedTick(std::uintptr_t seconds, std::intptr_t connection)
{
    // Ticks of a worker that was stopped may still be queued.
    if (!elapsedWorker_ || connection != connection_) return;
    SetDlgItemText(kIdcEditElapsed, session::ElapsedClock::AfterTicks(seconds).Text());
}

void CTunrelDlg::OnDisconnect()
{
    reconnect_->Stop();  // the user's end: no try follows
    elapsedWorker_.reset();
    if (lineWatch_) lineWatch_->Stop();
    dialer_.HangUp();
    connected_ = false;
    SetConnectedButtons(false);
    SetListsEnabled(true);
    SetStatusText(common::kDisconnectedStatus);
    update();
    framework::PumpMessages();
}

void CTunrelDlg::OnDisconnectButton()
{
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
    tray_.SetDefaultCommand(kIdTrayShowWindow, false);
}

void CTunrelDlg::ShowWindowFromTray()
{
    showNormal();
    raise();
    activateWindow();
    tray_.SetDefaultCommand(kIdTrayHideWindow, false);
}

// ---- games and lines -----------------------------------------------------------------------

void CTunrelDlg::OnChooseGame()
{
    if (connected_) {
        framework::ShowMessageBox(this, common::kGameLockedText);
        return;
    }
    CGameList games(state_, this);
    if (games.DoModal() == kIdOk) {
        GameBox()->addItem(QString::fromUtf8(games.ChosenName()));
        GameBox()->setCurrentIndex(GameBox()->count() - 1);
    }
    RefreshNewsPane();
}

void CTunrelDlg::OnChooseLine()
{
    if (connected_) {
        framework::ShowMessageBox(this, common::kLineLockedText);
        return;
    }
    const service::LoginResult& account = state_.login;
    CDailogIPList lines(state_, account.serviceTier, account.lineGroup, account.serviceName,
                        options_.serverList, this);
    if (lines.DoModal() == kIdOk) {
        update();
        SetDlgItemText(kIdcStaticLineChoice, common::kManualLineChoiceText);
        framework::PumpMessages();
        const catalog::ServerList servers = state_.Catalogue().Servers();
        const int chosen = lines.SelectedServer();
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < servers.size()) {
            LineBox()->addItem(QString::fromUtf8(servers[chosen].name));
            LineBox()->setCurrentIndex(LineBox()->count() - 1);
        }
    }
    // The refresh re-sorted the table: the next start finds the new order and times.
    if (lines.Refreshed()) session::RewriteCatalogueCache(state_.Catalogue().Servers());
    RefreshNewsPane();
}

std::intptr_t CTunrelDlg::OnReady(std::intptr_t lParam)
{
    if (lParam != framework::kReadyParam) return 0;
    catalog::Catalogue& catalogue = state_.Catalogue();
    // A refresh of the server list dialog re-sorts the table: the lines are offered after it.
    if (catalogue.Refreshing()) {
        QTimer::singleShot(100, this, [this] { OnReady(framework::kReadyParam); });
        return 0;
    }
    if (readyHandled_) return 0;
    readyHandled_ = true;
    const catalog::ServerList servers = catalogue.Servers();

    // A connection taken from the last line may be up already: its lists stay locked.
    LineBox()->setEnabled(!connected_);
    if (LineBox()->count() > 0) LineBox()->removeItem(0);
    for (const std::string& name : session::FillLineList(servers, state_.login.serviceTier))
        LineBox()->addItem(QString::fromUtf8(name));
    LineBox()->setCurrentIndex(LineBox()->count() > 0 ? 0 : -1);
    state_.lineChoice = session::LineChoice::FromList;
    GetDlgItem(kIdcEditStartupStatus)->hide();
    GetDlgItem(kIdcProgressStartup)->hide();
    if (catalogue.State() == catalog::kNetCheckComplete)
        session::RewriteCatalogueCache(servers);
    else
        SetStatusText(common::kLinesFailedText);  // the lines of the cache or of nothing
    return 0;
}

}  // namespace ombrix::windows
