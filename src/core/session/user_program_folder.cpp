#include "core/session/user_program_folder.h"

#include "core/common/app_paths.h"
#include "core/common/text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <system_error>

namespace ombrix::session {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsFile = "setting.ini";
constexpr const char* kInformation = "Information";
constexpr const char* kVersion = "version";
constexpr const char* kBuild = "Build";
// The copy may hold the build's overrides, the cipher's pass phrase among them.
constexpr mode_t kSettingsMode = 0600;

bool IsWritable(const fs::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes `link` a link to `target`, unless something that is not a link is there.
bool LinkInstalledPart(const fs::path& target, const fs::path& link, std::string& problem)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(link, ec);
    if (fs::is_symlink(status)) {
        if (fs::read_symlink(link, ec) == target && !ec) return true;
        fs::remove(link, ec);
    } else if (fs::exists(status)) {
        return true;
    }
    fs::create_symlink(target, link, ec);
    if (ec) problem = "cannot link " + link.string() + ": " + ec.message();
    return !ec;
}

std::optional<std::string> InformationVersion(std::string_view bytes)
{
    return platform::ProfileDocument::Parse(bytes).Get(kInformation, kVersion);
}

}  // namespace

std::string MergeInstalledSettings(std::string_view installedBytes, std::string_view userBytes)
{
    platform::ProfileDocument merged = platform::ProfileDocument::Parse(installedBytes);
    const platform::ProfileDocument user = platform::ProfileDocument::Parse(userBytes);
    for (const std::string& key : user.Keys(kBuild))
        merged.Set(kBuild, key, *user.Get(kBuild, key));
    for (const std::string& key : user.Keys(kInformation)) {
        // The version is the installed program's, never a value of the user's.
        if (common::EqualsIgnoringAsciiCase(key, kVersion))
            continue;  // as the profile compares keys
        merged.Set(kInformation, key, *user.Get(kInformation, key));
    }
    return merged.Serialize();
}

bool PrepareUserProgramFolder(const fs::path& installedFolder, const fs::path& userFolder,
                              std::string& problem)
{
    std::error_code ec;
    fs::create_directories(userFolder, ec);
    if (ec || !fs::is_directory(userFolder, ec)) {
        problem = "cannot make " + userFolder.string() + ": " + ec.message();
        return false;
    }
    fs::permissions(userFolder, fs::perms::owner_all, fs::perm_options::replace, ec);

    for (const char* part : kInstalledParts) {
        const fs::path target = installedFolder / part;
        if (!fs::exists(target, ec)) continue;
        if (!LinkInstalledPart(target, userFolder / part, problem)) return false;
    }

    const auto installed = platform::ReadWholeFile(installedFolder / kSettingsFile);
    if (!installed) return true;  // nothing to copy; the user's file starts with the first write
    const fs::path userFile = userFolder / kSettingsFile;
    const auto user = platform::ReadWholeFile(userFile);
    std::string bytes;
    if (!user)
        bytes = *installed;
    else if (InformationVersion(*installed) != InformationVersion(*user))
        bytes = MergeInstalledSettings(*installed, *user);
    else
        return true;
    if (!platform::ReplaceFileAtomically(userFile, bytes, kSettingsMode)) {
        problem = "cannot write " + userFile.string();
        return false;
    }
    return true;
}

bool ProgramFolderIsWritable(const fs::path& folder)
{
    std::error_code ec;
    if (!IsWritable(folder)) return false;
    const fs::path file = folder / kSettingsFile;
    return !fs::exists(file, ec) || IsWritable(file);
}

ProgramFolder ChooseProgramFolder(const std::string& installedFolder, bool installedWritable,
                                  const std::string& userFolder)
{
    ProgramFolder result{installedFolder, false, {}};
    if (installedWritable) return result;
    if (userFolder.empty()) {
        result.problem = "neither XDG_DATA_HOME nor HOME names a folder";
        return result;
    }
    if (!PrepareUserProgramFolder(installedFolder, userFolder, result.problem)) return result;
    result.folder = userFolder;
    result.perUser = true;
    return result;
}

ProgramFolder UseUserProgramFolderWhereReadOnly()
{
    const std::string installed = common::AppFolder();
    ProgramFolder chosen;
    if (installed.empty()) {
        chosen.problem = "the program's folder is unknown";
        return chosen;
    }
    chosen = ChooseProgramFolder(installed, ProgramFolderIsWritable(installed),
                                 common::UserProgramFolder());
    if (!chosen.perUser) return chosen;
    if (::chdir(chosen.folder.c_str()) != 0) {
        chosen.problem = "cannot work in " + chosen.folder;
        chosen.folder = installed;
        chosen.perUser = false;
        return chosen;
    }
    common::SetAppFolder(chosen.folder);
    return chosen;
}

}  // namespace ombrix::session
