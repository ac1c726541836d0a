#pragma once
// The program file's full path and its folder. Set once at start-up, before any worker thread
// exists, and only read afterwards.

#include <string>
#include <string_view>

namespace ombrix::common {

// The leading part of `path` up to and including its last "/"; empty when there is none.
std::string FolderOfPath(std::string_view path);

// The running executable's path as the kernel reports it (/proc/self/exe); empty when unknown.
std::string ExecutablePath();

// Sets AppPath and AppFolder from a program path.
void SetAppPath(std::string_view path);
// Points AppFolder at another folder (the command line's --app-folder); a missing trailing "/"
// is added.
void SetAppFolder(std::string_view folder);

std::string AppPath();
std::string AppFolder();
// The folder of AppPath, wherever AppFolder points: the installed program's own folder, the
// only one its helper programs (ombrix-news) are started from.
std::string InstalledFolder();

// The per-user program folder, used where the program's own folder is read-only (a system
// package): "$XDG_DATA_HOME/ombrix/", or "$HOME/.local/share/ombrix/" when XDG_DATA_HOME is
// unset or not absolute; with the trailing "/". Empty when neither gives an absolute folder.
std::string UserProgramFolder();

}  // namespace ombrix::common
