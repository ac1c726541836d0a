#pragma once
// The program update: fetches the updater "update.exe" from the service into sealed memory,
// checks those bytes against the build's trust anchor (see updater_trust.h) and starts exactly
// them on their own; the program folder keeps a copy as a record, which never runs. The login
// window calls it when the service offers an update, shows the failure if there is one, and ends
// the program either way.

#include "core/common/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace ombrix::service {

// The most of the updater that is stored; a longer one is cut here (and then fails its check).
inline constexpr std::size_t kUpdaterCapacity = 204800;
// How long the caller stays after starting the updater.
inline constexpr std::chrono::milliseconds kUpdaterStartWait{500};

using UpdaterWait = std::function<void(std::chrono::milliseconds)>;

// How a run answers the service's update offer. Only a download that something can check
// (`UpdateDigest` or `UpdateSigner`) into a program folder of the user's own is worth making;
// otherwise the download could only fail, and the login would end every time while the offer
// stands. A read-only install (the per-user folder stands in) is updated by the system's
// package manager instead.
enum class UpdatePath
{
    Download,        // fetch, check and start the updater; the program ends
    PackageManager,  // say that a newer version exists; the login goes on
};
UpdatePath ChooseUpdatePath(std::string_view updateDigest, std::string_view updateSigner,
                            bool readOnlyInstall);

std::filesystem::path UpdaterFilePath();  // AppFolder + "update.exe"

// Blocks for the whole download. Success when the updater was trusted and started. With
// `UpdateSigner`, trusted means that its signed release statement names exactly
// `offeredVersion`, the version the account check's reply offered (and one newer than the
// client's own "version"). An untrusted download is never recorded nor started, and the
// previous record is gone; the trace says why. Anything at the record's name goes first; a
// folder with contents stays, and the update runs without a record.
common::Status DownloadUpdater(std::string_view offeredVersion);
// As above, waiting through `wait` after the start instead of sleeping (not at all when empty).
common::Status DownloadUpdater(std::string_view offeredVersion, const UpdaterWait& wait);

}  // namespace ombrix::service
