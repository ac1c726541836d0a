#include "core/service/download_updater.h"

#include "core/common/app_paths.h"
#include "core/net/http_client.h"
#include "core/platform/atomic_file.h"
#include "core/platform/process_start.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "core/service/updater_trust.h"

#include <string>
#include <system_error>
#include <thread>

namespace ombrix::service {
namespace {

constexpr std::size_t kHeaderCapacity = 1024;
// Room for the 64 bytes of a signature and for a short error page that is not one.
constexpr std::size_t kSignatureCapacity = 1024;

// The body of the signature page; empty when it cannot be fetched.
std::string FetchSignature()
{
    net::CHttpClient client;
    std::string headers;
    std::string body;
    if (!client.Open(UpdaterSignatureUrl(), net::kRequestGet) ||
        !client.Read(headers, kHeaderCapacity, body, kSignatureCapacity))
        return {};
    return body;
}

bool Trusted(std::string_view file)
{
    const BuildSettings& settings = CurrentBuildSettings();
    switch (ChooseUpdaterAnchor(settings.updateDigest, settings.updateSigner)) {
        case UpdaterAnchor::Digest:
            return DigestMatches(file, settings.updateDigest);
        case UpdaterAnchor::Signer:
            return SignatureMatches(file, FetchSignature(),
                                    SignerKeyPath(settings.updateSigner, common::AppFolder()));
        case UpdaterAnchor::None:
            break;
    }
    return false;
}

void Remove(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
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

common::Status DownloadUpdater()
{
    return DownloadUpdater(
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

common::Status DownloadUpdater(const UpdaterWait& wait)
{
    std::string body;
    {
        net::CHttpClient client;
        if (!client.Open(UpdaterUrl(), net::kRequestGet)) return common::kUpdaterUnreachableMessage;
        std::string headers;
        if (!client.Read(headers, kHeaderCapacity, body, kUpdaterCapacity))
            return common::kUpdaterDownloadFailedMessage;
    }

    // The old file goes first, so the new one starts out without execute rights.
    const std::filesystem::path file = UpdaterFilePath();
    Remove(file);
    if (!platform::ReplaceFileAtomically(file, body, 0600))
        return common::kUpdaterFileFailedMessage;

    // The check reads the file as stored: that is what would run.
    const auto stored = platform::ReadWholeFile(file, kUpdaterCapacity);
    if (!stored || !Trusted(*stored)) {
        Remove(file);
        return common::kUpdaterNotTrustedMessage;
    }
    std::error_code error;
    std::filesystem::permissions(file, std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace, error);
    if (error || !platform::StartDetached(file, common::AppFolder()))
        return common::kUpdaterNotStartedMessage;
    if (wait) wait(kUpdaterStartWait);
    return {};
}

}  // namespace ombrix::service
