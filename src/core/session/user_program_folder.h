#pragma once
// The program folder of an installed, read-only copy of the program (a system package): a
// folder of the user's own (UserProgramFolder()) takes its place as AppFolder and as the
// working folder. setting.ini there is the user's copy; the read-only parts stay in the
// installed folder and are reached through links. The folder, every folder above it and the
// settings files in it must be the user's alone, or the program does not start.

#include "core/common/result.h"
#include "core/service/build_settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ombrix::session {

// The installed parts that the per-user folder links to instead of copying. Programs are not
// among them: helpers start from the installed folder only.
inline constexpr const char* kInstalledParts[] = {"image", "glist.dat", "rlist.dat", "ombrix.png"};

// What start-up chose as the program folder.
struct ProgramFolder
{
    std::string folder;           // AppFolder, ending with "/"
    std::string installedFolder;  // the installed program's folder, ending with "/"
    bool perUser = false;         // the per-user folder stands in for the installed one
    // Why the per-user folder could not be used (folder stays the installed one).
    std::string problem;
    // The per-user folder or a settings file in it is not the user's alone (another user's, a
    // link, or writable by others): the message naming it, and the program must not start.
    std::optional<common::Failure> refusal;
};

// The refusal for `path`: "程序文件夹不安全：PATH 不属于当前用户或可被他人写入，程序无法启动。"
common::Failure UnsafeProgramFolderFailure(const std::string& path);

// Prepares `userFolder` from `installedFolder`: makes the folder (0700) when missing and checks
// it (platform::MakePrivateFolder), links each installed part that exists (a link pointing
// elsewhere is replaced, anything else the user put there is kept), and refuses a setting.ini or
// setting.installed.ini that is not the user's own regular file. Copies setting.ini when the user
// has none; replaces the user's with MergeInstalledSettings when the installed "version" of
// section "Information" differs from the user's (an upgrade or a downgrade of the package) or
// when no remembered installed file goes with the copy; then remembers the installed file.
ProgramFolder PrepareUserProgramFolder(const std::filesystem::path& installedFolder,
                                       const std::filesystem::path& userFolder);

// Whether this process may write setting.ini in `folder`: the folder is writable for the
// effective ids and so is setting.ini where it exists.
bool ProgramFolderIsWritable(const std::filesystem::path& folder);

// The installed folder when it is writable; otherwise the per-user folder, prepared.
ProgramFolder ChooseProgramFolder(const std::string& installedFolder, bool installedWritable,
                                  const std::string& userFolder);

// Start-up of ombrix and ombrix-cli, once AppFolder is the executable's folder: where that
// folder is read-only, prepares the per-user folder and makes it AppFolder and the current
// folder. On a problem AppFolder stays and `problem` says why; on a refusal nothing changes and
// the caller ends.
ProgramFolder UseUserProgramFolderWhereReadOnly();

// The settings of section "Build" in force for the chosen folder. From the per-user folder: the
// installed setting.ini with only the values the user chose (MergeInstalledSettings against the
// remembered installed file); relative file paths always below the installed folder.
service::BuildSettings LoadProgramBuildSettings(const ProgramFolder& chosen);

}  // namespace ombrix::session
