/*
 * Chooses the outline mode from the name of Qt's platform plug-in.
 */
#include "gui/skin/outline_mode.h"

#include <QGuiApplication>

namespace ombrix::skin {

OutlineMode OutlineModeFor(std::string_view platformName)
{
    // The prefix test covers variants too: "wayland-egl" gives Transparency, "xcb" Shape.
    return platformName.starts_with("wayland") ? OutlineMode::Transparency : OutlineMode::Shape;
}

OutlineMode CurrentOutlineMode()
{
    if (!QGuiApplication::instance()) return OutlineMode::Shape;
    return OutlineModeFor(QGuiApplication::platformName().toStdString());
}

}  // namespace ombrix::skin
