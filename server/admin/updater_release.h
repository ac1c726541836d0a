#pragma once
// The updater the service offers, with its release statement signed with the service's own key
// (core/common/release_statement.h): product, release version, size and digest of the file.
// The key is made the first time it is needed and stays in the database; only its public half
// is ever handed out. The statement always names the release version stored with it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "server/storage/database.h"

namespace ombrix::server {

// A client stores at most this much of update.exe; a longer updater would never verify.
inline constexpr std::size_t kMaxUpdaterBytes = 204800;

// The database's private signing key (PEM), made and stored first when it has none.
Result<std::string> LoadSigningKey(Database& db);

// The public key (PEM) that verifies what the service signs.
Result<std::string> LoadSignerPublicKey(Database& db);

// The statement file (update.exe.sig) of the content as release `version`, signed with the
// private key; nullopt when the version is no dotted version or the signing fails.
std::optional<std::string> SignedReleaseStatement(std::string_view privatePem,
                                                  std::string_view content,
                                                  std::string_view version);

// Stores the content as the updater offered as update.exe, with its statement for the release
// version set (release set --version); fails when there is none.
Done StoreSignedUpdater(Database& db, std::string_view content);

// Reads the file (a regular file of 1 to kMaxUpdaterBytes bytes) and stores it signed.
Done StoreSignedUpdaterFile(Database& db, const std::filesystem::path& file);

// Changes the release settings and signs the stored updater's statement again for the new
// version, in one transaction. An empty version (no release) leaves the statement as it was.
Done ChangeSignedRelease(Database& db, const std::function<void(Release&)>& change);

}  // namespace ombrix::server
