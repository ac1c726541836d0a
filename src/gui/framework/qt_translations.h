#pragma once
// Qt's own texts (the standard buttons "确定", "取消", "是", "否", the edit menus) in Chinese,
// whatever the user's locale: every text of the program is Chinese, so its boxes are too.

#include <QString>

class QCoreApplication;

namespace ombrix::framework {

// The translation of Qt's base module that the client installs at start.
inline constexpr const char* kQtBaseTranslation = "qtbase_zh_CN";

// Loads `kQtBaseTranslation` from `folder` (empty: Qt's own translations folder) and installs it
// into `application`, which keeps it. False when the file is missing or unreadable: Qt's
// defaults then stay, which is no error.
bool InstallQtTranslations(QCoreApplication& application, const QString& folder = {});

}  // namespace ombrix::framework
