#pragma once
// What the controls of the program's dialogs are to the user beyond their templates: the name a
// screen reader reads (skinned controls show pictures only, so without it they would be read as
// unnamed buttons and fields), and which buttons belong to the window's drawn title bar.

#include <string_view>

namespace ombrix::resources {

// The name of control `controlId` of dialog `dialogId`; empty where the control carries its own
// text (labels, the About box's button and link) or has none to give.
std::string_view AccessibleControlName(int dialogId, int controlId);

// True for the close and minimise buttons that the skin draws in the window's title bar: they
// are pointer targets like a frame's buttons, not where the keyboard starts.
bool IsCaptionButton(int dialogId, int controlId);

}  // namespace ombrix::resources
