#pragma once
// The program's shortcut on the user's desktop: an XDG desktop entry "<name>.desktop" in the
// desktop folder (desktop_folder.h) that starts the program in its working folder. It is
// written atomically, made executable and, where the desktop keeps such a mark, marked trusted.

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::platform {

// False, writing nothing, when the desktop folder does not exist, the name cannot be a file
// name, or the file cannot be written. The trusted mark is a favour of the desktop: when it
// cannot be set, the result is still true.
bool CreateDesktopShortcut(std::string_view name, const std::filesystem::path& target,
                           const std::filesystem::path& workingFolder,
                           const std::filesystem::path& icon);

// The entry's text: Exec starts `target` with no arguments, quoted and escaped as desktop
// entries require, so that any character of the path survives.
std::string DesktopEntryText(std::string_view name, const std::filesystem::path& target,
                             const std::filesystem::path& workingFolder,
                             const std::filesystem::path& icon);

}  // namespace ombrix::platform
