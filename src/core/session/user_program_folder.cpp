#include "core/session/user_program_folder.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/common/value_or_error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/private_folder.h"
#include "core/platform/profile.h"
#include "core/platform/regular_file.h"
#include "core/session/settings_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace ombrix::session {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInformation = "Information";
constexpr const char* kVersion = "version";
// The copy may hold the build's overrides, the cipher's pass phrase among them.
constexpr mode_t kSettingsMode = 0600;

// AT_EACCESS asks for the effective ids; plain access() would answer for the real ones.
bool IsWritable(const fs::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes `link` a link to `target`, unless something that is not a link is there; the problem
// when it cannot.
common::ValueOrError<void, std::string> LinkInstalledPart(const fs::path& target,
                                                          const fs::path& link)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(link, ec);
    if (fs::is_symlink(status)) {
        if (fs::read_symlink(link, ec) == target && !ec) return {};
        fs::remove(link, ec);
    } else if (fs::exists(status)) {
        return {};
    }
    fs::create_symlink(target, link, ec);
    if (ec) return common::Unexpected("cannot link " + link.string() + ": " + ec.message());
    return {};
}

// The result is compared as an optional: two empty ones are equal, and an empty one differs from
// every text.
std::optional<std::string> InformationVersion(std::string_view bytes)
{
    return platform::ProfileDocument::Parse(bytes).Get(kInformation, kVersion);
}

// A settings file of the per-user folder: only the user's own regular file is read.
platform::FileBytes ReadUsersSettings(const fs::path& file)
{
    return platform::ReadRegularFile(file, platform::kProfileFileCap, platform::OverCap::TakePrefix,
                                     platform::FileOwner::User);
}

// The starting value and the fallback of the functions below: both folder fields name the
// installed folder. "/opt/x" becomes "/opt/x/", "/opt/x/" stays as it is, and an empty path stays
// empty instead of turning into the root folder.
ProgramFolder InstalledOnly(const fs::path& installedFolder)
{
    ProgramFolder result;
    result.folder = installedFolder.string();
    if (!result.folder.empty() && result.folder.back() != '/') result.folder.push_back('/');
    result.installedFolder = result.folder;
    return result;
}

ProgramFolder Refused(ProgramFolder result, const std::string& path)
{
    result.refusal = UnsafeProgramFolderFailure(path);
    return result;
}

ProgramFolder WithProblem(ProgramFolder result, std::string problem)
{
    result.problem = std::move(problem);
    return result;
}

}  // namespace

common::Failure UnsafeProgramFolderFailure(const std::string& path)
{
    return {common::FailureCode::UnsafeProgramFolder,
            std::string(common::kUnsafeProgramFolderPrefix) + path +
                std::string(common::kUnsafeProgramFolderSuffix),
            common::MessageIcon::Error};
}

ProgramFolder PrepareUserProgramFolder(const fs::path& installedFolder, const fs::path& userFolder)
{
    ProgramFolder result = InstalledOnly(installedFolder);
    const platform::PrivateFolder made = platform::MakePrivateFolder(userFolder);
    if (made.error == platform::PrivateFolderError::NotPrivate) return Refused(result, made.path);
    if (made.error != platform::PrivateFolderError::None)
        return WithProblem(result, "cannot make " + made.path + ": " + made.detail);
    const fs::path folder = made.folder;

    const fs::path userFile = folder / kSettingsFileName;
    const fs::path rememberedFile = folder / kRememberedSettingsFileName;
    const platform::FileBytes user = ReadUsersSettings(userFile);
    const platform::FileBytes remembered = ReadUsersSettings(rememberedFile);
    const std::pair<const platform::FileBytes*, const fs::path*> reads[] = {
        {&user, &userFile}, {&remembered, &rememberedFile}};
    for (const auto& [read, file] : reads) {
        if (read->error == platform::FileReadError::NotOwn) return Refused(result, file->string());
        if (read->error != platform::FileReadError::None &&
            read->error != platform::FileReadError::Missing)
            return WithProblem(result,
                               file->string() + ": " + platform::FileReadErrorText(read->error));
    }

    std::error_code ec;
    for (const char* part : kInstalledParts) {
        const fs::path target = installedFolder / part;
        if (!fs::exists(target, ec)) continue;
        if (auto linked = LinkInstalledPart(target, folder / part); !linked)
            return WithProblem(result, std::move(linked).error());
    }

    result.folder = made.folder;
    result.perUser = true;
    const auto installed =
        platform::ReadWholeFile(installedFolder / kSettingsFileName, platform::kProfileFileCap);
    if (!installed) return result;  // nothing to copy; the user's file starts with the first write

    const bool remembersCopy =
        user && remembered && RemembersUserCopy(remembered.bytes, user.bytes);
    std::string bytes;
    if (!user) {
        bytes = *installed;
    } else if (InformationVersion(*installed) != InformationVersion(user.bytes) || !remembersCopy) {
        bytes = MergeInstalledSettings(
            *installed, user.bytes,
            remembersCopy ? std::optional<std::string_view>(remembered.bytes) : std::nullopt);
    } else {
        return result;
    }
    // The copy first: a start that ends before the remembered file follows leaves the two apart,
    // which the next start takes for a copy without a remembered file.
    for (const auto& [file, content] :
         {std::pair<const fs::path&, const std::string&>{userFile, bytes},
          {rememberedFile, *installed}}) {
        if (!platform::ReplaceFileAtomically(file, content, kSettingsMode))
            return WithProblem(InstalledOnly(installedFolder), "cannot write " + file.string());
    }
    return result;
}

bool ProgramFolderIsWritable(const fs::path& folder)
{
    std::error_code ec;
    if (!IsWritable(folder)) return false;
    const fs::path file = folder / kSettingsFileName;
    return !fs::exists(file, ec) || IsWritable(file);
}

// A writable installed folder wins before the user's folder is looked at, so nothing is created
// there in that case.
ProgramFolder ChooseProgramFolder(const std::string& installedFolder, bool installedWritable,
                                  const std::string& userFolder)
{
    if (installedWritable) return InstalledOnly(installedFolder);
    if (userFolder.empty())
        return WithProblem(InstalledOnly(installedFolder),
                           "neither XDG_DATA_HOME nor HOME names a folder");
    return PrepareUserProgramFolder(installedFolder, userFolder);
}

ProgramFolder UseUserProgramFolderWhereReadOnly()
{
    const std::string installed = common::AppFolder();
    if (installed.empty()) return WithProblem({}, "the program's folder is unknown");
    ProgramFolder chosen = ChooseProgramFolder(installed, ProgramFolderIsWritable(installed),
                                               common::UserProgramFolder());
    // Covers the writable folder, a problem and a refusal alike: the process keeps its current
    // folder and AppFolder.
    if (!chosen.perUser) return chosen;
    // The change of folder can fail, so it comes before SetAppFolder; after a failure both still
    // agree on the installed folder.
    if (::chdir(chosen.folder.c_str()) != 0) {
        const std::string folder = chosen.folder;
        return WithProblem(InstalledOnly(installed), "cannot work in " + folder);
    }
    common::SetAppFolder(chosen.folder);
    return chosen;
}

service::BuildSettings LoadProgramBuildSettings(const ProgramFolder& chosen)
{
    const fs::path installedFolder = chosen.installedFolder;
    // Without a per-user folder there is no copy to merge, and the installed file is read
    // directly.
    if (!chosen.perUser) return service::LoadBuildSettings(installedFolder / kSettingsFileName);
    const auto installed =
        platform::ReadWholeFile(installedFolder / kSettingsFileName, platform::kProfileFileCap);
    const platform::FileBytes user = ReadUsersSettings(fs::path(chosen.folder) / kSettingsFileName);
    const platform::FileBytes remembered =
        ReadUsersSettings(fs::path(chosen.folder) / kRememberedSettingsFileName);
    // A view into `remembered.bytes`, so `remembered` has to live until the merge is done.
    std::optional<std::string_view> choices;
    if (user && remembered && RemembersUserCopy(remembered.bytes, user.bytes))
        choices = remembered.bytes;
    // A file that could not be read counts as empty text here, so settings are still produced when
    // one of them is missing.
    const std::string effective = MergeInstalledSettings(
        installed ? *installed : std::string(), user ? user.bytes : std::string(), choices);
    return service::ParseBuildSettings(effective, installedFolder);
}

}  // namespace ombrix::session
