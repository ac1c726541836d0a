/*
 * Changes and shows the release record kept in the database. Setting reads the whole record,
 * modifies it and writes it back, with the version text checked before the database is opened;
 * showing prints the record as JSON.
 */
#include "server/release_commands.h"

#include "server/field_rules.h"
#include "server/record_json.h"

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
    // The dereference relies on ParseOptions having refused a command line without --version.
    const std::string& version = *options.Value("--version");
    // The usage message spells out 63, so it must change together with kMaxVersionBytes.
    if (version.size() > kMaxVersionBytes || !IsValidUtf8(version)) {
        return ctx.Usage("--version must be UTF-8 text of at most 63 bytes");
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    Release release;
    // Loading the current record first keeps the stored file when --file is left out.
    if (const DbOutcome read = db->GetRelease(release); !read.ok()) {
        return ctx.Failed(read.message);
    }
    release.version = version;
    if (const std::string* file = options.Value("--file")) {
        // An empty --file value clears the stored path; any other must name an existing regular
        // file.
        release.file.clear();
        if (!file->empty()) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(*file, error)) {
                return ctx.Failed("release file " + *file + " does not exist");
            }
            // A relative path would change meaning with the working directory of the process that
            // reads it.
            const auto absolute = std::filesystem::absolute(*file, error);
            if (error) return ctx.Failed("cannot resolve release file " + *file);
            release.file = absolute.string();
        }
    }
    return ctx.Report(db->SetRelease(release));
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
    ctx.Print(ReleaseJson(release));
    return kExitOk;
}

}  // namespace ombrix::server
