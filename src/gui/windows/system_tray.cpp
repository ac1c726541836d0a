#include "gui/windows/system_tray.h"

#include "core/common/text.h"
#include "core/resources/menu_resources.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/status_notifier_host.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace ombrix::windows {
namespace {

// All three limits count UTF-16 units, so a character outside the basic plane uses two.
constexpr std::size_t kToolTipUnits = 127;
constexpr std::size_t kBalloonTextUnits = 255;
constexpr std::size_t kBalloonTitleUnits = 63;

QString Cut(std::string_view utf8, std::size_t units)
{
    const std::string_view cut = common::CutToUtf16Units(utf8, units);
    return QString::fromUtf8(cut);
}

QSystemTrayIcon::MessageIcon MessageIconOf(BalloonIcon icon)
{
    switch (icon) {
        case BalloonIcon::Information:
            return QSystemTrayIcon::Information;
        case BalloonIcon::Warning:
            return QSystemTrayIcon::Warning;
        case BalloonIcon::Error:
            return QSystemTrayIcon::Critical;
        case BalloonIcon::None:
            break;
    }
    // Reached for None and for any value outside the enum.
    return QSystemTrayIcon::NoIcon;
}

// The command id of the menu item at that position; 0 for a separator or a position outside.
int CommandAt(const resources::MenuTemplate& menu, int position)
{
    // The negative test has to come first: cast to size_t, -1 would become a huge number.
    // Separators count as positions, so in a menu of item, separator, item, position 1 gives 0 and
    // position 2 the second item's id.
    if (position < 0 || static_cast<std::size_t>(position) >= menu.items.size()) return 0;
    const resources::MenuItemTemplate& item = menu.items[static_cast<std::size_t>(position)];
    return item.separator ? 0 : item.id;
}

void ShowBalloonOf(QSystemTrayIcon& icon, std::string_view title, std::string_view text,
                   const BalloonLook& look, int seconds)
{
    const QString shownTitle = Cut(title, kBalloonTitleUnits);
    const QString shownText = Cut(text, kBalloonTextUnits);
    if (look.kind == QSystemTrayIcon::NoIcon && !look.icon.isNull())
        icon.showMessage(shownTitle, shownText, look.icon, seconds * 1000);
    else
        icon.showMessage(shownTitle, shownText, look.kind, seconds * 1000);
}

void BringToFront(QWidget* window)
{
    // A hidden window stays hidden; a click on the icon does not show it.
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

}  // namespace

BalloonLook BalloonLookFor(BalloonIcon balloonIcon, const QIcon& itemIcon, bool statusNotifierHost)
{
    if (statusNotifierHost) return {itemIcon, QSystemTrayIcon::NoIcon};
    return {QIcon(), MessageIconOf(balloonIcon)};
}

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray()
{
    RemoveIcon();
    // The icon may be a child of the parent widget. If that parent has already deleted it, the
    // QPointer is null and the delete does nothing.
    delete icon_.data();
}

bool CSystemTray::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool CSystemTray::CreateTrayIcon(QWidget* parent, unsigned callbackMessage,
                                 std::string_view tooltip, const QIcon& icon, int id, bool hidden,
                                 std::string_view balloonText, std::string_view balloonTitle,
                                 BalloonIcon balloonIcon, int balloonSeconds)
{
    enabled_ = true;
    callbackMessage_ = callbackMessage;
    id_ = id;
    tooltip_ = common::TruncatedToUtf16Units(tooltip, kToolTipUnits);
    hidden_ = hidden;

    // One icon per object: a second call replaces the first.
    delete icon_.data();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        removed_ = hidden_ = showPending_ = true;
        return false;
    }
    statusNotifierHost_ = framework::StatusNotifierHostPresent();
    icon_ = new QSystemTrayIcon(icon, parent);
    icon_->setToolTip(QString::fromStdString(tooltip_));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { HandleActivation(reason); });
    removed_ = showPending_ = false;
    if (hidden_) return true;
    icon_->show();
    // The balloon belongs to this moment only: the text is not kept, so nothing shows it again.
    if (!balloonText.empty())
        ShowBalloonOf(*icon_, balloonTitle, balloonText,
                      BalloonLookFor(balloonIcon, icon, statusNotifierHost_), balloonSeconds);
    return true;
}

void CSystemTray::SetToolTipText(std::string_view tooltip)
{
    std::string text = common::TruncatedToUtf16Units(tooltip, kToolTipUnits);
    // The same figures as five seconds ago: the icon has nothing to tell the tray.
    if (text == tooltip_) return;
    tooltip_ = std::move(text);
    if (icon_) icon_->setToolTip(QString::fromStdString(tooltip_));
}

// Giving the item already held returns true without looking for the template. A fresh object holds
// position 0, the first menu item.
bool CSystemTray::SetDefaultCommand(int item, bool byPosition)
{
    if (item == defaultItem_ && byPosition == defaultByPosition_) return true;
    defaultItem_ = item;
    defaultByPosition_ = byPosition;
    return resources::FindMenuTemplate(id_) != nullptr;
}

void CSystemTray::SetTargetWnd(framework::CDialog* target)
{
    target_ = target;
}

bool CSystemTray::ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon,
                              int seconds)
{
    lastBalloon_ = common::TruncatedToUtf16Units(text, kBalloonTextUnits);
    if (!icon_ || hidden_) return false;
    ShowBalloonOf(*icon_, title, text, BalloonLookFor(icon, icon_->icon(), statusNotifierHost_),
                  seconds);
    return true;
}

// A position is resolved at each call against the current template; a command id is returned as it
// is, without a check that the menu contains it.
int CSystemTray::DefaultCommand() const
{
    if (!defaultByPosition_) return defaultItem_;
    const resources::MenuTemplate* menu = resources::FindMenuTemplate(id_);
    return menu ? CommandAt(*menu, defaultItem_) : 0;
}

bool CSystemTray::HandleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (!target_) return false;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick: {
            // A double click posts twice: once for its first press (Trigger), once for itself.
            BringToFront(target_);
            const int command = DefaultCommand();
            // The window has been raised by now even though the click is reported as ignored.
            if (command == 0) return false;
            PostCommand(command);
            return true;
        }
        case QSystemTrayIcon::Context:
            if (!resources::FindMenuTemplate(id_)) return false;
            ShowMenu();
            return true;
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown:
            break;
    }
    return false;
}

std::unique_ptr<QMenu> CSystemTray::BuildMenu()
{
    const resources::MenuTemplate* menuTemplate = resources::FindMenuTemplate(id_);
    if (!menuTemplate) return nullptr;
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QString::fromUtf8(menuTemplate->popupName));
    const int defaultCommand = DefaultCommand();
    for (const resources::MenuItemTemplate& item : menuTemplate->items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        // The id is copied for the lambda, which runs long after the loop and its reference are
        // gone.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { PostCommand(id); });
        if (id == defaultCommand) menu->setDefaultAction(action);
    }
    // Runs last, so an override finds all items and the default action in place and can change
    // them.
    PrepareMenu(*menu);
    return menu;
}

// menu_ keeps a menu after it has closed, so visibility decides whether it counts as open.
QMenu* CSystemTray::OpenMenu() const
{
    return menu_ && menu_->isVisible() ? menu_.get() : nullptr;
}

bool CSystemTray::IsIconVisible() const
{
    return icon_ && icon_->isVisible();
}

void CSystemTray::PrepareMenu(QMenu&) {}

void CSystemTray::PostCommand(int id) const
{
    if (!target_) return;
    // Posted rather than handled here, so the menu or icon event that led here can finish before
    // the window acts on the command.
    target_->GetSafeHwnd().PostMessage(
        framework::kWmCommand, framework::MakeCommandParam(id, framework::Notification::Clicked));
}

void CSystemTray::ShowMenu()
{
    // Release gives up ownership without deleting; assigning the new menu straight over the old
    // one would destroy it at once, possibly inside its own signal. The new menu must live in a
    // member because popup returns while it is still open.
    if (menu_) menu_->close();
    // The old menu may be the sender of the event that brought us here: let Qt delete it.
    if (menu_) menu_.release()->deleteLater();
    menu_ = BuildMenu();
    if (!menu_) return;
    BringToFront(target_);
    menu_->popup(QCursor::pos());
}

void CSystemTray::RemoveIcon()
{
    showPending_ = false;
    // Does nothing before the first CreateTrayIcon or once the icon counts as removed. The icon is
    // only hidden here; its object lives on until the destructor or the next CreateTrayIcon.
    if (!enabled_ || removed_) return;
    if (icon_) icon_->hide();
    hidden_ = removed_ = true;
}

}  // namespace ombrix::windows
