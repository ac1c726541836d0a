#include "gui/framework/program_icon.h"

namespace ombrix::framework {

QIcon LoadIconResource(int id)
{
    if (id != kProgramIcon) return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ombrix/icon128/ombrix-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace ombrix::framework
