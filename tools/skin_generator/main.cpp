// Draws the shipped skin and the program icon and writes them into the source tree:
//   ombrix-skin-generator DATA_FOLDER ICON_FOLDER
// DATA_FOLDER gets setting.ini's skin sections, image/*.bmp and ombrix.png; ICON_FOLDER the
// icon 128 in every size the program embeds.

#include "icon_art.h"
#include "skin_output.h"
#include "window_skin.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ombrix-skin-generator DATA_FOLDER ICON_FOLDER\n");
        return 2;
    }
    using namespace ombrix::skingen;
    const QString data = QString::fromLocal8Bit(argv[1]);
    const QString icons = QString::fromLocal8Bit(argv[2]);
    const std::vector<WindowSkin> skins = {LoginSkin(), MainSkin(), ServerListSkin(),
                                           GameListSkin()};
    bool ok = true;
    for (const WindowSkin& s : skins) ok = ok && WriteSkinPictures(data, s);
    ok = ok && WriteSkinSettings(data + QStringLiteral("/setting.ini"), skins);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok = ok &&
             WritePng(QStringLiteral("%1/ombrix-%2.png").arg(icons).arg(size), ProgramIcon(size));
    ok = ok && WritePng(data + QStringLiteral("/ombrix.png"), ProgramIcon(256));
    if (!ok) {
        std::fprintf(stderr, "ombrix-skin-generator: writing failed\n");
        return 1;
    }
    return 0;
}
