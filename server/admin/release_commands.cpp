#include "server/admin/release_commands.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "server/admin/record_json.h"
#include "server/admin/updater_release.h"
#include "server/rules/field_rules.h"
#include "server/rules/signing_key.h"

#include <filesystem>

namespace ombrix::server {
namespace {

constexpr std::size_t kMaxVersionBytes = 63;

}  // namespace

int ReleaseSetCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db", "--version", "--file"}, {}, {"--db", "--version"},
                      options, code)) {
        return code;
    }
    const std::string& version = *options.Value("--version");
    if (version.size() > kMaxVersionBytes || !IsValidUtf8(version)) {
        return ctx.Usage("--version must be UTF-8 text of at most 63 bytes");
    }
    std::optional<std::string> file;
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
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(db->ChangeRelease([&](Release& release) {
        release.version = version;
        if (file) release.file = *file;
    }));
}

int ReleaseShowCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db"}, {}, {"--db"}, options, code)) return code;
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    Release release;
    if (const DbOutcome read = db->GetRelease(release); !read.ok()) {
        return ctx.Failed(read.message);
    }
    nlohmann::json shown = ReleaseJson(release);
    Updater updater;
    const DbOutcome stored = db->GetUpdater(updater);
    if (stored.ok()) {
        shown["updater"] = {{"bytes", updater.content.size()},
                            {"sha256", Sha256Hex(updater.content)}};
    } else if (stored.status != DbStatus::NotFound) {
        return ctx.Failed(stored.message);
    }
    ctx.Print(shown);
    return kExitOk;
}

int ReleaseUpdaterCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db", "--file"}, {}, {"--db", "--file"}, options, code)) {
        return code;
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(StoreSignedUpdaterFile(*db, *options.Value("--file")));
}

int ReleaseSignerCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db", "--out"}, {}, {"--db", "--out"}, options, code)) {
        return code;
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    std::string pem;
    if (const DbOutcome loaded = LoadSignerPublicKey(*db, pem); !loaded.ok()) {
        return ctx.Failed(loaded.message);
    }
    const std::string& out = *options.Value("--out");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << pem;
    file.close();
    if (!file) return ctx.Failed("cannot write " + out);
    return kExitOk;
}

}  // namespace ombrix::server
