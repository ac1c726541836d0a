#pragma once
// Writes a generated skin into the program's data folder: the pictures below image/ (stored
// with the skin mask applied to their first 32 bytes) and the skin sections of setting.ini.

#include "window_skin.h"

#include <QString>

#include <vector>

namespace ombrix::skingen {

bool WriteSkinPictures(const QString& dataFolder, const WindowSkin& skin);

// Rewrites setting.ini as UTF-16LE with a byte-order mark: every section that is not a skin
// section stays as it was, the eight skin sections follow.
bool WriteSkinSettings(const QString& settingsFile, const std::vector<WindowSkin>& skins);

bool WritePng(const QString& path, const QImage& image);

}  // namespace ombrix::skingen
