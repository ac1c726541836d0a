#pragma once
// CSystemTray owns one icon in the desktop's notification area (QSystemTrayIcon, which speaks
// StatusNotifierItem or the XEmbed tray) and turns clicks on it into commands for a target
// window: a left or double click posts the default command, a right click opens the menu of
// the icon's menu template at the cursor, and the item chosen there posts its command.

#include "gui/framework/dialog.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <string>
#include <string_view>

class QMenu;

namespace ombrix::windows {

// The icon of the balloon message.
enum class BalloonIcon
{
    None = 0,
    Information = 1,
    Warning = 2,
    Error = 3,
};

// What Qt's balloon call is given. A StatusNotifierItem host shows the balloon's icon in the
// item's place while the balloon is up (its attention icon): there the balloon carries the
// item's own icon and no kind, so the item keeps looking like the program; elsewhere the
// balloon is a tip beside the icon and shows its kind.
struct BalloonLook
{
    QIcon icon;
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
};
BalloonLook BalloonLookFor(BalloonIcon balloonIcon, const QIcon& itemIcon, bool statusNotifierHost);

class CSystemTray : public QObject
{
    Q_OBJECT
public:
    CSystemTray();
    ~CSystemTray() override;
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Whether the desktop has a notification area now.
    static bool IsAvailable();

    // Adds the icon; `id` names the menu template of its right-click menu and its default
    // command. Returns false when the desktop has no notification area: the icon then counts
    // as hidden and removed, and it is not added later. The tooltip is cut to 127 characters,
    // the balloon's text to 255 and its title to 63; a balloon text shows the balloon once,
    // for `balloonSeconds`. The icon becomes a child of `parent` when one is given.
    bool CreateTrayIcon(QWidget* parent, unsigned callbackMessage, std::string_view tooltip,
                        const QIcon& icon, int id, bool hidden, std::string_view balloonText,
                        std::string_view balloonTitle, BalloonIcon balloonIcon, int balloonSeconds);

    // The item that a left click triggers: a position in the menu, or a command id. False
    // when the menu template cannot be found; the item is kept all the same.
    bool SetDefaultCommand(int item, bool byPosition);

    // The window that receives the commands. Without one, clicks do nothing: a hidden window
    // is never the active one, so there is no other window to fall back on.
    void SetTargetWnd(framework::CDialog* target);

    // Shows a balloon now when the icon is shown (false otherwise); the text is remembered
    // either way as the last balloon.
    bool ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds);
    const std::string& LastBalloon() const { return lastBalloon_; }

    // Reacts to a click on the icon as Qt reports it; false when it was ignored (no target,
    // no menu template, a reason that means nothing here).
    bool HandleActivation(QSystemTrayIcon::ActivationReason reason);

    // The menu as a right click shows it: the template's items, PrepareMenu applied, the
    // default item bold; each item posts its command to the target. Null without a template.
    std::unique_ptr<QMenu> BuildMenu();

    // The command a left click posts now, or 0 when there is none.
    int DefaultCommand() const;

    bool IsIconVisible() const;
    bool IsHidden() const { return hidden_; }
    bool IsRemoved() const { return removed_; }
    bool IsShowPending() const { return showPending_; }
    unsigned CallbackMessage() const { return callbackMessage_; }
    std::string ToolTip() const { return tooltip_; }
    // Replaces the tooltip (cut as CreateTrayIcon cuts it), also before the icon is made.
    void SetToolTipText(std::string_view tooltip);
    // The menu that the last right click opened, while it is open.
    QMenu* OpenMenu() const;

protected:
    // Called on every new menu before it shows; the menu's actions carry their command ids
    // as data.
    virtual void PrepareMenu(QMenu& menu);

private:
    void PostCommand(int id) const;
    void RemoveIcon();
    void ShowMenu();

    QPointer<QSystemTrayIcon> icon_;
    bool statusNotifierHost_ = false;  // the notification area seen when the icon was made
    std::unique_ptr<QMenu> menu_;
    QPointer<framework::CDialog> target_;
    std::string tooltip_;
    std::string lastBalloon_;
    unsigned callbackMessage_ = 0;
    int id_ = 0;
    bool enabled_ = false;
    bool hidden_ = false;
    bool removed_ = true;
    bool showPending_ = false;
    int defaultItem_ = 0;
    bool defaultByPosition_ = true;
};

}  // namespace ombrix::windows
