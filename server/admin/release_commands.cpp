#include "server/admin/release_commands.h"

#include "core/common/release_statement.h"
#include "core/common/version_compare.h"
#include "server/admin/record_json.h"
#include "server/admin/updater_release.h"
#include "server/rules/signing_key.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace ombrix::server {
int ReleaseSetCommand(const CommandContext& ctx, CommandArgs args)
{
    std::optional<std::string> file;
    const auto check = [&](const CommandOptions& options) {
        // The version goes into the updater's signed statement and is compared with the
        // client's, so it is a dotted version or nothing (no release).
        const std::string& version = *options.Value("--version");
        if (version.size() > common::kMaxReleaseVersionBytes ||
            !(version.empty() || common::IsDottedVersion(version))) {
            return ctx.Usage(
                "--version must be dotted decimal numbers such as 5.5.0.2 (at most 63 bytes), "
                "or empty for no release");
        }
        if (const std::string* given = options.Value("--file")) {
            file.emplace();
            if (!given->empty()) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(*given, error)) {
                    return ctx.Failed("release file " + *given + " does not exist");
                }
                const auto absolute = std::filesystem::absolute(*given, error);
                if (error) return ctx.Failed("cannot resolve release file " + *given);
                *file = absolute.string();
            }
        }
        return static_cast<int>(kExitOk);
    };
    const auto change = [&](const CommandOptions& options, Database& db) {
        return ctx.Report(ChangeSignedRelease(db, [&](Release& release) {
            release.version = *options.Value("--version");
            if (file) release.file = *file;
        }));
    };
    return RunCommand(ctx, args, check, change);
}

int ReleaseShowCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions&, Database& db) {
        const Result<Release> release = db.GetRelease();
        if (!release) return ctx.Failed(release.message());
        nlohmann::json shown = ReleaseJson(*release);
        const Result<Updater> stored = db.GetUpdater();
        if (stored) {
            shown["updater"] = {{"bytes", stored->content.size()},
                                {"sha256", Sha256Hex(stored->content)}};
            // The release its statement names; null for the bare signature
            // of an earlier version, which clients refuse.
            const auto statement = common::ParseStatementFile(stored->signature);
            shown["updater"]["signed_version"] =
                statement ? nlohmann::json(statement->statement.version) : nlohmann::json();
        } else if (stored.status() != DbStatus::NotFound) {
            return ctx.Failed(stored.message());
        }
        ctx.Print(shown);
        return static_cast<int>(kExitOk);
    });
}

int ReleaseUpdaterCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions& options, Database& db) {
        return ctx.Report(StoreSignedUpdaterFile(db, *options.Value("--file")));
    });
}

int ReleaseSignerCommand(const CommandContext& ctx, CommandArgs args)
{
    const auto write = [&](const CommandOptions& options, Database& db) {
        const Result<std::string> pem = LoadSignerPublicKey(db);
        if (!pem) return ctx.Failed(pem.message());
        const std::string& out = *options.Value("--out");
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file << *pem;
        file.close();
        if (!file) return ctx.Failed("cannot write " + out);
        return static_cast<int>(kExitOk);
    };
    return RunCommand(ctx, args, write);
}

}  // namespace ombrix::server
