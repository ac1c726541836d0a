/*
 * Builds data file paths from one folder shared by the whole process; while none is set, names
 * stay relative to the working folder.
 */
#include "cli/program_files.h"

namespace ombrix::cli {
namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

}  // namespace

void SetProgramFileFolder(std::string folder)
{
    Folder() = std::move(folder);
}

std::filesystem::path ProgramFile(std::string_view name)
{
    if (Folder().empty()) return std::filesystem::path(name);
    return std::filesystem::path(Folder()) / name;
}

}  // namespace ombrix::cli
