#include "gui/windows/login_dialog.h"

#include "core/account/account_store.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/common/text.h"
#include "core/platform/secret_store.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/service/account_check.h"
#include "core/service/build_settings.h"
#include "core/service/download_updater.h"
#include "core/service/endpoints.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/message_pump.h"
#include "gui/framework/program_icon.h"
#include "gui/skin/ini_file.h"
#include "gui/windows/web_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace ombrix::windows {
namespace {

using resources::kIdcButtonClose;
using resources::kIdcButtonFindPassword;
using resources::kIdcButtonLogin;
using resources::kIdcButtonMinize;
using resources::kIdcButtonRegist;
using resources::kIdcCheckRemember;
using resources::kIdcCzOnline;
using resources::kIdcEditPassword;
using resources::kIdcEditUsername;
using resources::kIdcHome;
using resources::kIdcStaticLoginStatus;

// Counted in UTF-16 units, not in bytes of the UTF-8 text: a character outside the basic plane
// takes two of them.
constexpr std::size_t kTypedTextUnits = 255;
constexpr std::string_view kSkinFile = "setting.ini";
constexpr std::string_view kSkinName = "login";

// A row's position is also its index in buttons_, which has seven places: a new row needs a larger
// array in the header.
struct ButtonKey
{
    int id;
    const char* key;
};
// In the order the window lays them out.
constexpr ButtonKey kButtonKeys[] = {
    {kIdcButtonLogin, "IDC_BUTTON_LOGIN"},
    {kIdcButtonClose, "IDC_BUTTON_CLOSE"},
    {kIdcButtonMinize, "IDC_BUTTON_MINIZE"},
    {kIdcButtonRegist, "IDC_BUTTON_REGIST"},
    {kIdcButtonFindPassword, "IDC_BUTTON_FIND_PASSWORD"},
    {kIdcHome, "IDC_HOME"},
    {kIdcCzOnline, "cz_online"},
};

// Both corners belong to the area, as QRect counts them: 234 - 208 + 1 = 27 pixels wide and 153 -
// 140 + 1 = 14 high.
constexpr QRect kDefaultRememberLabel(QPoint(208, 140), QPoint(234, 153));

// "left,top,right,bottom"; the default for anything else, a missing key included.
QRect ParseRectangle(const std::string& text)
{
    int v[4] = {};
    char tail = 0;
    // The trailing %c catches whatever follows the fourth number. "1,2,3,4" gives 4 conversions
    // and passes, "1,2,3,4x" gives 5 and "1,2,3" gives 3, so both fall back to the default.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return kDefaultRememberLabel;
    // Equal edges are accepted: "5,5,5,5" is an area of one pixel.
    if (v[2] < v[0] || v[3] < v[1]) return kDefaultRememberLabel;
    return QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3]));
}

// The catalogue workers reach the window through its handle; their message boxes open on the
// user-interface thread whether or not the window is still there.
class LoginCatalogueObserver final : public catalogue::CatalogueObserver
{
public:
    explicit LoginCatalogueObserver(framework::WindowHandle window) : window_(std::move(window)) {}

    void SetStatusText(std::string_view text) override
    {
        window_.SetItemText(kIdcStaticLoginStatus, text);
    }
    void NetCheckDone() override { window_.SendMessage(framework::kWmNetCheckDone); }
    void ReportFailure(const common::Failure& failure) override
    {
        // A failure of the window's set-up waits for the shown window; later ones go to the
        // window the user is in.
        if (window_.SendMessage(framework::kWmShowFailure, 0,
                                reinterpret_cast<std::intptr_t>(&failure)) == 0)
            framework::ShowFailureFromAnyThread(failure);
    }

private:
    framework::WindowHandle window_;
};

}  // namespace

CLoginDlg::CLoginDlg(session::ClientState& state, Options options, QWidget* parent)
    : CSkinDialog(resources::LoginDialogTemplate(), parent),
      state_(state),
      options_(std::move(options)),
      rememberLabel_(kDefaultRememberLabel)
{
    setWindowIcon(framework::LoadIconResource(framework::kProgramIcon));
    MapClicked(kIdcButtonLogin, [this] { OnLogin(); });
    MapClicked(kIdcCheckRemember, [this] { OnRemember(); });
    MapClicked(kIdcButtonClose, [this] { EndDialog(framework::kIdCancel); });
    MapClicked(kIdcButtonMinize, [this] { showMinimized(); });
    MapClicked(kIdcButtonRegist, [] { OpenWebPage(service::RegisterPageUrl()); });
    MapClicked(kIdcButtonFindPassword, [] { OpenWebPage(service::PasswordHelpPageUrl()); });
    MapClicked(kIdcHome, [] { OpenWebPage(service::HomePageUrl()); });
    MapClicked(kIdcCzOnline, [] { OpenWebPage(service::RechargePageUrl()); });
    MapMessage(framework::kWmNetCheckDone, [this](std::uintptr_t, std::intptr_t) {
        SetStatusText(common::kNetCheckDoneStatus);
        return std::intptr_t{0};
    });
    MapMessage(framework::kWmShowFailure, [this](std::uintptr_t, std::intptr_t lParam) {
        if (shown_) return std::intptr_t{0};
        ShowFailureOnceShown(*reinterpret_cast<const common::Failure*>(lParam));
        return std::intptr_t{1};
    });
}

bool CLoginDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    setWindowTitle(QString::fromUtf8(common::kClientTitle));
    ApplySkin();
    WriteControls();

    auto observer = std::make_shared<LoginCatalogueObserver>(GetSafeHwnd());
    const common::Status started = catalogue::StartCatalogue(
        state_.SharedCatalogue(), std::move(observer), options_.catalogue);
    if (!started) ShowFailureOnceShown(started.failure());

    LoadSavedAccount();
    return true;
}

void CLoginDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    shown_ = true;
    if (!pendingFailures_.empty()) QTimer::singleShot(0, this, [this] { ShowPendingFailures(); });
}

void CLoginDlg::ShowFailureOnceShown(const common::Failure& failure)
{
    pendingFailures_.push_back(failure);
    if (shown_) QTimer::singleShot(0, this, [this] { ShowPendingFailures(); });
}

void CLoginDlg::ShowPendingFailures()
{
    std::vector<common::Failure> failures;
    failures.swap(pendingFailures_);
    for (const common::Failure& failure : failures) framework::ShowFailure(this, failure);
}

void CLoginDlg::OnFirstPainted()
{
    // Every login saves the account through the keyring; its library is loaded now rather than
    // with the program or after the click.
    platform::PrepareSecretService();
    if (options_.afterFirstPaint) options_.afterFirstPaint();
}

void CLoginDlg::ApplySkin()
{
    LoadSkin(kSkinFile, kSkinName);
    for (std::size_t i = 0; i < std::size(kButtonKeys); ++i)
        buttons_[i] = AttachSkinButton(kButtonKeys[i].id, kButtonKeys[i].key, kSkinFile, kSkinName);
    skin::IniFile ini;
    ini.SetFile(common::AppFolder(), kSkinFile);
    std::string area;
    ini.GetString(area, 64, kSkinName, "_win", "remember_label", "");
    rememberLabel_ = ParseRectangle(area);
}

void CLoginDlg::LoadSavedAccount()
{
    const account::CAccountStore store;
    const account::SavedAccount saved = store.Load();
    SetDlgItemText(kIdcEditUsername, saved.userName);
    SetDlgItemText(kIdcEditPassword, saved.password);
    // The tick follows the saved password: a saved user name alone fills its box and leaves the
    // account unremembered. remember_ is set along with the box so that the two agree before the
    // next ReadControls.
    if (!saved.password.empty()) {
        remember_ = Remember::Yes;
        GetDlgItemAs<QCheckBox>(kIdcCheckRemember)->setChecked(true);
    }
}

void CLoginDlg::ReadControls()
{
    // Replaces just these two members of login_; the rest keeps its values until a check succeeds.
    login_.userName = GetDlgItemText(kIdcEditUsername);
    login_.password = GetDlgItemText(kIdcEditPassword);
    remember_ =
        GetDlgItemAs<QCheckBox>(kIdcCheckRemember)->isChecked() ? Remember::Yes : Remember::No;
}

void CLoginDlg::WriteControls()
{
    SetDlgItemText(kIdcEditUsername, login_.userName);
    SetDlgItemText(kIdcEditPassword, login_.password);
    GetDlgItemAs<QCheckBox>(kIdcCheckRemember)->setChecked(remember_ == Remember::Yes);
}

void CLoginDlg::OnRemember()
{
    // A change of the tick takes over what is typed at that moment. The account store is not
    // touched before a successful login.
    ReadControls();
    if (remember_ == Remember::Yes) WriteControls();
}

void CLoginDlg::OnLButtonDown(const QPoint& point)
{
    // click() toggles the box the way the mouse would, so the handler mapped for it runs too. The
    // base class gets the press in either case.
    if (rememberLabel_.contains(point)) GetDlgItemAs<QCheckBox>(kIdcCheckRemember)->click();
    CSkinDialog::OnLButtonDown(point);
}

void CLoginDlg::SetStatusText(std::string_view text)
{
    update();
    SetDlgItemText(kIdcStaticLoginStatus, text);
    // Other handlers can run inside this call, so a caller must have its own state in order before
    // it sets a text.
    framework::PumpMessages();
}

void CLoginDlg::OnLogin()
{
    if (check_.Running()) return;  // one check at a time
    ReadControls();
    const std::string user =
        common::TruncatedToUtf16Units(GetDlgItemText(kIdcEditUsername), kTypedTextUnits);
    if (user.empty()) {
        framework::ShowMessageBox(this, common::kEnterUserNameText, common::MessageIcon::Warning);
        GetDlgItem(kIdcEditUsername)->setFocus();
        return;
    }
    const std::string password =
        common::TruncatedToUtf16Units(GetDlgItemText(kIdcEditPassword), kTypedTextUnits);
    if (password.empty()) {
        framework::ShowMessageBox(this, common::kEnterPasswordText, common::MessageIcon::Warning);
        GetDlgItem(kIdcEditPassword)->setFocus();
        return;
    }
    SetDlgItemText(kIdcStaticLoginStatus, common::kLoggingInStatus);
    // The service may take its time: the check runs off the user-interface thread.
    // A press of the remember box meanwhile reads the boxes again: the texts are kept as sent.
    Attempt attempt{login_.userName, login_.password, user, password,
                    std::make_shared<service::CAccountCheck>()};
    const bool started = check_.Start<common::Status>(
        [check = attempt.check, user, password] { return check->Check(user, password); },
        [this, attempt](common::Status checked) { OnChecked(attempt, checked); });
    if (!started) OnChecked(attempt, attempt.check->Check(user, password));
}

void CLoginDlg::OnChecked(const Attempt& attempt, const common::Status& checked)
{
    if (!checked) {
        framework::ShowFailure(this, checked.failure());
        SetStatusText(attempt.check->Message());
        return;
    }

    login_ = attempt.check->ToLoginResult(attempt.typedUser, attempt.typedPassword);
    updateFlag_ = attempt.check->Reply().updateFlag;

    const service::BuildSettings settings = service::CurrentBuildSettings();
    if (updateFlag_ == 1 && service::ChooseUpdatePath(settings.updateDigest, settings.updateSigner,
                                                      options_.readOnlyInstall) ==
                                service::UpdatePath::PackageManager) {
        login_.updateByPackage = true;
        SetStatusText(common::kUpdateByPackageStatus);
    } else if (updateFlag_ == 1) {
        SetStatusText(common::kUpdateOfferedStatus);
        const common::Status updated =
            options_.downloadUpdater
                ? options_.downloadUpdater()
                : service::DownloadUpdater(attempt.check->Reply().offeredVersion);
        if (!updated) framework::ShowFailure(this, updated.failure());
        if (options_.endProcess) {
            options_.endProcess();
            return;
        }
        // The updater takes over; nothing of ours is saved or cleaned up on the way out.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    const account::CAccountStore store;
    const bool save = remember_ == Remember::Yes;
    store.Save(save ? attempt.user : "", save ? attempt.password : "");
    EndDialog(framework::kIdOk);
}

}  // namespace ombrix::windows
