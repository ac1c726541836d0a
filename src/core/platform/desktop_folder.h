#pragma once
// The user's desktop folder, as the desktop itself finds it: the answer of xdg-user-dir for
// DESKTOP; without that tool, XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config); without that entry, $HOME/Desktop. The folder need not exist.

#include <filesystem>
#include <optional>
#include <string_view>

namespace ombrix::platform {

// Empty when neither the tool nor HOME gives an answer.
std::filesystem::path DesktopFolder();

// XDG_DESKTOP_DIR of the text of a user-dirs.dirs file, with "$HOME" at its start replaced by
// `home`; nothing when the file names no desktop, or names it in a form the file may not use
// (only "$HOME/…" and absolute paths are allowed there).
std::optional<std::filesystem::path> DesktopFolderFromUserDirs(std::string_view text,
                                                               const std::filesystem::path& home);

}  // namespace ombrix::platform
