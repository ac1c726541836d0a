#include "gui/framework/program_icon.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPixmap>

namespace ombrix::framework {

namespace {

QIcon DecodeProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // The format is named, not guessed: guessing (QIcon::addFile) loads every image format
        // plug-in, and libjpeg with one of them, to ask each whether it knows the file.
        QImageReader reader(QStringLiteral(":/ombrix/icon128/ombrix-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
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
