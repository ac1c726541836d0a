#include "core/service/download_updater.h"

#include "core/common/app_paths.h"
#include "core/common/terminal_text.h"
#include "core/common/trace.h"
#include "core/net/http_client.h"
#include "core/platform/atomic_file.h"
#include "core/platform/process_start.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "core/service/settings.h"
#include "core/service/updater_trust.h"

#include <string>
#include <system_error>
#include <thread>

namespace ombrix::service {
namespace {

constexpr std::size_t kHeaderCapacity = 1024;
// Room for the release statement (about 350 bytes) and for a short error page that is not one.
constexpr std::size_t kStatementCapacity = 1024;

// The body of the statement page, "update.exe.sig"; empty when it cannot be fetched.
std::string FetchStatement()
{
    net::CHttpClient client;
    std::string headers;
    std::string body;
    if (!client.Open(UpdaterSignatureUrl(), net::kRequestGet) ||
        !client.Read(headers, kHeaderCapacity, body, kStatementCapacity))
        return {};
    return body;
}

// The signer's statement must name this very release: a newer one than ours, the one offered.
bool StatementTrusted(std::string_view file, std::string_view offeredVersion,
                      const BuildSettings& settings)
{
    const std::string ownVersion =
        ReadSettingText(kInformationSection, "version", "", kVersionCapacity);
    const StatementVerdict verdict = CheckReleaseStatement(
        file, FetchStatement(), SignerKeyPath(settings.updateSigner, common::AppFolder()),
        ownVersion, offeredVersion);
    if (verdict == StatementVerdict::Trusted) return true;
    common::Trace("updater: refused (version " + common::TerminalSafeText(ownVersion) +
                  ", offered " + common::TerminalSafeText(offeredVersion) +
                  "): " + std::string(StatementVerdictText(verdict)) + "\n");
    return false;
}

bool Trusted(std::string_view file, std::string_view offeredVersion)
{
    const BuildSettings settings = CurrentBuildSettings();
    switch (ChooseUpdaterAnchor(settings.updateDigest, settings.updateSigner)) {
        case UpdaterAnchor::Digest:
            return DigestMatches(file, settings.updateDigest);
        case UpdaterAnchor::Signer:
            return StatementTrusted(file, offeredVersion, settings);
        case UpdaterAnchor::None:
            break;
    }
    return false;
}

// Clears the name for a new record: a file, link, fifo or empty folder of that name goes (a
// link itself, never what it points to). A folder with something in it stays.
void ClearName(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool IsFolder(const std::filesystem::path& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::symlink_status(file, ignored));
}

}  // namespace

UpdatePath ChooseUpdatePath(std::string_view updateDigest, std::string_view updateSigner,
                            bool readOnlyInstall)
{
    if (readOnlyInstall || ChooseUpdaterAnchor(updateDigest, updateSigner) == UpdaterAnchor::None)
        return UpdatePath::PackageManager;
    return UpdatePath::Download;
}

std::filesystem::path UpdaterFilePath()
{
    return std::filesystem::path(common::AppFolder() + "update.exe");
}

common::Status DownloadUpdater(std::string_view offeredVersion)
{
    return DownloadUpdater(offeredVersion, [](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    });
}

common::Status DownloadUpdater(std::string_view offeredVersion, const UpdaterWait& wait)
{
    std::string body;
    {
        net::CHttpClient client;
        if (!client.Open(UpdaterUrl(), net::kRequestGet)) return common::kUpdaterUnreachableMessage;
        std::string headers;
        if (!client.Read(headers, kHeaderCapacity, body, kUpdaterCapacity))
            return common::kUpdaterDownloadFailedMessage;
    }

    // The old record goes first: after an untrusted download none is left.
    const std::filesystem::path file = UpdaterFilePath();
    ClearName(file);

    // The updater is held in sealed memory that no folder reaches: the bytes checked are the
    // bytes that run, whatever anyone does to the program folder meanwhile.
    const auto program = platform::SealedProgram::FromBytes(body);
    if (!program) return common::kUpdaterFileFailedMessage;
    const auto sealed = program->Bytes(kUpdaterCapacity);
    if (!sealed || !Trusted(*sealed, offeredVersion)) return common::kUpdaterNotTrustedMessage;

    // "update.exe" in the program folder is only a record of what ran, written from the
    // checked bytes; it is never executed. A folder that took its name does not stop the update.
    ClearName(file);
    if (!platform::ReplaceFileAtomically(file, *sealed, 0600)) {
        if (!IsFolder(file)) return common::kUpdaterFileFailedMessage;
        common::Trace("updater: a folder holds the name " + file.string() +
                      "; the update runs without its record\n");
    }
    if (!platform::StartDetached(*program, file.string(), common::AppFolder()))
        return common::kUpdaterNotStartedMessage;
    if (wait) wait(kUpdaterStartWait);
    return {};
}

}  // namespace ombrix::service
