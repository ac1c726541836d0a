#pragma once
// The program folder of an installed, read-only copy of the program (a system package): a
// folder of the user's own (UserProgramFolder()) takes its place as AppFolder and as the
// working folder. setting.ini there is the user's copy; the read-only parts stay in the
// installed folder and are reached through links.

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::session {

// The installed parts that the per-user folder links to instead of copying.
inline constexpr const char* kInstalledParts[] = {"image", "glist.dat", "rlist.dat", "ombrix.png",
                                                  "ombrix-news"};

// What start-up chose as the program folder.
struct ProgramFolder
{
    std::string folder;    // AppFolder, ending with "/"
    bool perUser = false;  // the per-user folder stands in for the installed one
    std::string
        problem;  // why the per-user folder could not be used (folder stays the installed one)
};

// setting.ini after the installed one changed: the installed file (its skin and its "version"),
// with every key of the user's section "Build" and every key but "version" of the user's section
// "Information" set to the user's values. In the installed file's encoding.
std::string MergeInstalledSettings(std::string_view installedBytes, std::string_view userBytes);

// Prepares `userFolder` from `installedFolder`: makes the folder (0700) when missing; links each
// installed part that exists (a link pointing elsewhere is replaced, anything else the user put
// there is kept); copies setting.ini when the user has none, and replaces the user's with
// MergeInstalledSettings when the installed "version" of section "Information" differs from the
// user's (an upgrade or a downgrade of the package). False with `problem` when the folder or
// setting.ini cannot be written.
bool PrepareUserProgramFolder(const std::filesystem::path& installedFolder,
                              const std::filesystem::path& userFolder, std::string& problem);

// Whether this process may write setting.ini in `folder`: the folder is writable for the
// effective ids and so is setting.ini where it exists.
bool ProgramFolderIsWritable(const std::filesystem::path& folder);

// The installed folder when it is writable; otherwise the per-user folder, prepared.
ProgramFolder ChooseProgramFolder(const std::string& installedFolder, bool installedWritable,
                                  const std::string& userFolder);

// Start-up of ombrix and ombrix-cli, once AppFolder is the executable's folder: where that
// folder is read-only, prepares the per-user folder and makes it AppFolder and the current
// folder. On failure AppFolder stays and `problem` says why.
ProgramFolder UseUserProgramFolderWhereReadOnly();

}  // namespace ombrix::session
