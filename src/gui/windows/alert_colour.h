#pragma once
// The colour of what asks for the user's eye: an expired account's validity, a line that loses
// many replies or jitters.

#include <QColor>

namespace ombrix::windows {

inline QColor AlertColour()
{
    return QColor(255, 0, 0);
}

}  // namespace ombrix::windows
