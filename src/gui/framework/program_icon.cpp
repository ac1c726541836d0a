#include "gui/framework/program_icon.h"

#include <QCoreApplication>

namespace ombrix::framework {

namespace {

QIcon DecodeProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ombrix/icon128/ombrix-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Decoded once for all windows (user-interface thread only); dropped with the application, as
// pixmaps must not outlive it.
QIcon* gProgramIcon = nullptr;

}  // namespace

QIcon LoadIconResource(int id)
{
    if (id != kProgramIcon) return {};
    if (!gProgramIcon) {
        gProgramIcon = new QIcon(DecodeProgramIcon());
        qAddPostRoutine([] {
            delete gProgramIcon;
            gProgramIcon = nullptr;
        });
    }
    return *gProgramIcon;
}

}  // namespace ombrix::framework
