#pragma once
// The updater the service offers, signed with the service's own key. The key is made the first
// time it is needed and stays in the database; only its public half is ever handed out.

#include <filesystem>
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

// Signs the content and stores both as the updater offered as update.exe.
Done StoreSignedUpdater(Database& db, std::string_view content);

// Reads the file (a regular file of 1 to kMaxUpdaterBytes bytes) and stores it signed.
Done StoreSignedUpdaterFile(Database& db, const std::filesystem::path& file);

}  // namespace ombrix::server
