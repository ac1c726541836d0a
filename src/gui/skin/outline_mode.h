#pragma once
// How a skinned window's outline reaches the screen. X11 (and the other window systems with
// window shapes) cuts the window to the outline; Wayland has no window shapes: there the window
// is a translucent top-level whose pixels outside the outline stay transparent, and the outline
// is its input region.

#include <string_view>

namespace ombrix::skin {

enum class OutlineMode
{
    Shape,         // the window system cuts the window to its outline
    Transparency,  // the window is translucent outside its outline
};

// The mode for Qt's platform plug-in `platformName` ("xcb", "wayland", "wayland-egl", …).
OutlineMode OutlineModeFor(std::string_view platformName);

// The mode of the running application's platform.
OutlineMode CurrentOutlineMode();

}  // namespace ombrix::skin
