#pragma once
// The client's notification-area icon: the general icon of CSystemTray whose menu (template
// 130) reads "显示窗口", "缩小窗口" and "断开连接". The main window owns it and creates the icon on
// its first connection.

#include "gui/windows/system_tray.h"

namespace ombrix::windows {

class CTunrelTray : public CSystemTray
{
    Q_OBJECT
public:
    CTunrelTray() = default;

protected:
    // Writes the item texts over the template's placeholders, finding each item by its
    // command id.
    void PrepareMenu(QMenu& menu) override;
};

}  // namespace ombrix::windows
