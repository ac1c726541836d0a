#pragma once
// Where the commands find the program folder's data files (glist.dat, rlist.dat): in the folder
// that --app-folder names, wherever the command was started; without it in the working folder,
// as the desktop client (the per-user program folder is the working folder).

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::cli {

// Set once at start-up, before any command runs.
void SetProgramFileFolder(std::string folder);

std::filesystem::path ProgramFile(std::string_view name);

}  // namespace ombrix::cli
