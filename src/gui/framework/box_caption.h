#pragma once
// The caption a message box draws itself where the window system would give it a foreign one:
// on Wayland a compositor without server-side decorations (GNOME) leaves the frame to Qt's
// fallback, which cuts the title "珀汐" and offers minimise and maximise. There the box is
// frameless and paints its own caption bar, by which it is moved; X11 keeps the window
// manager's frame.

class QDialog;

namespace ombrix::framework {

// Whether boxes draw their own caption on this platform.
bool BoxesDrawTheirCaption();

// Makes `box` frameless with a caption bar of its own (its window title), before it is shown.
void DrawOwnCaption(QDialog& box);

}  // namespace ombrix::framework
