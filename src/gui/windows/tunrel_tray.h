/*
 * Tray icon classes that have no effect: the tray is reported as unavailable and creating an icon
 * fails, while setting the default command returns true and the target window is ignored, so
 * callers build and run without a tray.
 */
#pragma once
// TEMPORARY placeholder until the tray branch is merged.
#include <QIcon>
#include <string_view>
#include "gui/framework/dialog.h"
namespace ombrix::windows {
class CSystemTray
{
public:
    enum class BalloonIcon
    {
        None,
        Info,
        Warning,
        Error
    };
    static bool IsAvailable() { return false; }
    bool CreateTrayIcon(QWidget*, unsigned, std::string_view, const QIcon&, int, bool,
                        std::string_view, std::string_view, BalloonIcon, int)
    {
        return false;
    }
    bool SetDefaultCommand(int, bool) { return true; }
    void SetTargetWnd(framework::CDialog*) {}
};
class CTunrelTray : public CSystemTray
{
};
}  // namespace ombrix::windows
