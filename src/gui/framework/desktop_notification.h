#pragma once
// A desktop notification with one action, through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): the way back to a window where the
// desktop has no notification area. Made and used on the user-interface thread; the action's
// handler runs there. Without the service nothing is shown and Show says so.

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

namespace ombrix::framework {

class DesktopNotification final : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotification(QObject* parent = nullptr);
    ~DesktopNotification() override;

    // Replaces the notification shown before by this one; `onAction` runs when the user picks
    // `actionText`. False when no notification service answered.
    bool Show(std::string_view appName, std::string_view iconName, std::string_view summary,
              std::string_view actionText, std::function<void()> onAction);
    // Takes the notification back (the window is on screen again).
    void Close();

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    struct Bus;

    std::unique_ptr<Bus> bus_;
    unsigned shown_ = 0;  // the service's id of the notification on screen; 0: none
    std::function<void()> onAction_;
};

}  // namespace ombrix::framework
