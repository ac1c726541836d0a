/*
 * Loads a single Qt translation into a translator owned by the application and reports whether it
 * was installed.
 */
#include "gui/framework/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ombrix::framework {

bool InstallQtTranslations(QCoreApplication& application, const QString& folder)
{
    const QString where =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&application);
    if (!translator->load(QString::fromLatin1(kQtBaseTranslation), where) ||
        !QCoreApplication::installTranslator(translator)) {
        // The application is already its parent, so a failed translator would otherwise stay until
        // exit.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace ombrix::framework
