#pragma once
// Turns control templates into Qt widgets and speaks to a control whatever its kind: text,
// position, placement, and the notifications it sends to its dialog.

#include "core/resources/dialog_template.h"
#include "gui/framework/message_numbers.h"

#include <QRect>
#include <QString>

#include <functional>

class QWidget;
class QObject;

namespace ombrix::framework {

// A new widget for the control, child of `parent`, placed, shown or hidden, enabled or not, with
// its text. The control's identifier is kept on the widget (ControlId).
QWidget* CreateControl(const resources::ControlTemplate& control, QWidget* parent);

int ControlId(const QWidget* control);
void SetControlId(QWidget* control, int id);

// Places a control at a rectangle in pixels of its dialog's client area. A combo box's height
// is the extent of its drop-down list: the closed box keeps its natural height.
void MoveControl(QWidget* control, const QRect& rect);

void SetControlText(QWidget* control, const QString& text);
QString ControlText(const QWidget* control);

// Progress bars take the position; other controls ignore it.
void SetControlPos(QWidget* control, int position);

// Calls `notify` for the control's notifications (clicked, edit changed, selection changed by
// the user), on the user-interface thread.
void ConnectNotifications(QWidget* control, QObject* context,
                          std::function<void(Notification)> notify);

}  // namespace ombrix::framework
