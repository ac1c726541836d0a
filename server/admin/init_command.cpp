#include "server/admin/init_command.h"

#include <ostream>

#include "server/admin/demo_data.h"
#include "server/admin/updater_release.h"

namespace ombrix::server {
namespace {

int OfferDemoUpdater(const CommandContext& ctx, Database& db)
{
    std::string key;
    if (const DbOutcome made = LoadSigningKey(db, key); !made.ok()) return ctx.Failed(made.message);
    const auto updater = DemoUpdaterPath();
    std::error_code error;
    if (updater.empty() || !std::filesystem::is_regular_file(updater, error)) {
        ctx.err << ctx.name
                << ": the demonstration updater is not built beside the program; no updater "
                   "offered\n";
        return kExitOk;
    }
    return ctx.Report(StoreSignedUpdaterFile(db, updater));
}

}  // namespace

int InitCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db"}, {"--demo"}, {"--db"}, options, code)) return code;
    const auto db = OpenDb(ctx, options, Database::Mode::Create);
    if (!db) return kExitFailed;
    if (const DbOutcome created = db->CreateSchema(); !created.ok()) {
        return ctx.Failed(created.message);
    }
    if (!options.Has("--demo")) return kExitOk;
    const auto seed = DemoSeed();
    if (!seed) return ctx.Failed("cannot hash the demonstration passwords");
    bool seeded = false;
    const DbOutcome outcome = db->SeedIfEmpty(seed->accounts, seed->lines, seed->release, seeded);
    if (!outcome.ok()) return ctx.Failed(outcome.message);
    if (!seeded) {
        ctx.err << ctx.name << ": the database is not empty; demonstration data skipped\n";
        return kExitOk;
    }
    return OfferDemoUpdater(ctx, *db);
}

}  // namespace ombrix::server
