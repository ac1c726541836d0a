/*
 * Signs updaters with a key kept in the database and stores the bytes together with their
 * signature. A file goes through path and size checks into StoreSignedUpdater, which gets the key
 * from LoadSigningKey and signs. The public key is derived from that same stored key, so an
 * exported copy matches later signatures as long as the key stays.
 */
#include "server/admin/updater_release.h"

#include <fstream>
#include <iterator>

#include "server/rules/signing_key.h"

namespace ombrix::server {
namespace {

DbError Failed(std::string message)
{
    return {DbStatus::Failed, std::move(message)};
}

}  // namespace

Result<std::string> LoadSigningKey(Database& db)
{
    Result<std::string> stored = db.GetSigningKey();
    // Only NotFound leads to a new key; a read error is passed on, since it does not prove that
    // the key is absent.
    if (stored.status() != DbStatus::NotFound) return stored;
    const auto made = NewSigningKey();
    if (!made) return Failed("cannot make a signing key");
    // Another admin command may have stored one meanwhile; the stored key is the one used.
    if (Done added = db.AddSigningKeyIfMissing(*made); !added) return added.error();
    // Read back because two commands may race: both make a key, the second insert changes nothing,
    // and both return the first key.
    return db.GetSigningKey();
}

Result<std::string> LoadSignerPublicKey(Database& db)
{
    const Result<std::string> privatePem = LoadSigningKey(db);
    if (!privatePem) return privatePem.error();
    auto publicPem = PublicKeyOf(*privatePem);
    if (!publicPem) return Failed("the stored signing key cannot be read");
    return std::move(*publicPem);
}

Done StoreSignedUpdater(Database& db, std::string_view content)
{
    if (content.empty() || content.size() > kMaxUpdaterBytes) {
        return Failed("an updater must hold 1 to " + std::to_string(kMaxUpdaterBytes) +
                      " bytes, the most a client downloads");
    }
    const Result<std::string> key = LoadSigningKey(db);
    if (!key) return key.error();
    auto signature = Sign(*key, content);
    if (!signature) return Failed("cannot sign the updater");
    return db.SetUpdater({std::string(content), std::move(*signature)});
}

Done StoreSignedUpdaterFile(Database& db, const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return Failed("updater file " + file.string() + " does not exist");
    }
    const auto size = std::filesystem::file_size(file, error);
    // Tested before reading, so a huge file is not loaded into memory. An empty file passes here
    // and is refused by StoreSignedUpdater.
    if (error || size > kMaxUpdaterBytes) {
        return Failed("updater file " + file.string() + " is larger than " +
                      std::to_string(kMaxUpdaterBytes) + " bytes, the most a client downloads");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return Failed("cannot read updater file " + file.string());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Failed("cannot read updater file " + file.string());
    return StoreSignedUpdater(db, content);
}

}  // namespace ombrix::server
