#include "server/admin/updater_release.h"

#include <fstream>
#include <iterator>

#include "core/common/release_statement.h"
#include "server/rules/signing_key.h"

namespace ombrix::server {
namespace {

DbError Failed(std::string message)
{
    return {DbStatus::Failed, std::move(message)};
}

// Signs the updater's statement for the release's version.
Done SignFor(std::string_view privatePem, const Release& release, Updater& updater)
{
    auto statement = SignedReleaseStatement(privatePem, updater.content, release.version);
    if (!statement) {
        return Failed("cannot sign the updater as release \"" + release.version +
                      "\": a release version is dotted decimal numbers such as 5.5.0.2");
    }
    updater.signature = std::move(*statement);
    return {};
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

std::optional<std::string> SignedReleaseStatement(std::string_view privatePem,
                                                  std::string_view content,
                                                  std::string_view version)
{
    common::ReleaseStatement statement;
    statement.product = std::string(common::kReleaseProduct);
    statement.version = std::string(version);
    statement.size = content.size();
    statement.sha256 = Sha256Hex(content);
    const auto text = common::StatementText(statement);
    if (!text) return std::nullopt;
    const auto signature = Sign(privatePem, *text);
    if (!signature) return std::nullopt;
    return common::StatementFile(*text, *signature);
}

Done StoreSignedUpdater(Database& db, std::string_view content)
{
    if (content.empty() || content.size() > kMaxUpdaterBytes) {
        return Failed("an updater must hold 1 to " + std::to_string(kMaxUpdaterBytes) +
                      " bytes, the most a client downloads");
    }
    const Result<std::string> key = LoadSigningKey(db);
    if (!key) return key.error();
    return db.ChangeReleaseAndUpdater([&](Release& release, std::optional<Updater>& updater) {
        if (release.version.empty()) {
            return Done(
                Failed("no release version is set; set it first with release set "
                       "--version V"));
        }
        updater = Updater{std::string(content), {}};
        return SignFor(*key, release, *updater);
    });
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

Done ChangeSignedRelease(Database& db, const std::function<void(Release&)>& change)
{
    // The key comes first, made when there is none: a release updater running meanwhile may
    // store an updater that this change then has to sign.
    const Result<std::string> key = LoadSigningKey(db);
    if (!key) return key.error();
    return db.ChangeReleaseAndUpdater([&](Release& release, std::optional<Updater>& updater) {
        change(release);
        if (!updater || release.version.empty()) return Done();
        return SignFor(*key, release, *updater);
    });
}

}  // namespace ombrix::server
