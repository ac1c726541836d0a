#include "server/admin/init_command.h"

#include <ostream>

#include "server/admin/demo_data.h"
#include "server/admin/updater_release.h"

namespace ombrix::server {
namespace {

int OfferDemoUpdater(const CommandContext& ctx, Database& db)
{
    // Comes before the search for the updater, so that the signing key is dealt with even when no
    // updater was built.
    if (const Result<std::string> key = LoadSigningKey(db); !key) return ctx.Failed(key.message());
    const auto updater = DemoUpdaterPath();
    std::error_code error;
    // An error while looking at the path makes is_regular_file return false, so it counts as not
    // built.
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
    const auto init = [&](const CommandOptions& options, Database& db) {
        if (const Done created = db.CreateSchema(); !created) return ctx.Failed(created.message());
        if (!options.Has("--demo")) return static_cast<int>(kExitOk);
        const auto seed = DemoSeed();
        if (!seed) return ctx.Failed("cannot hash the demonstration passwords");
        const Result<bool> seeded = db.SeedIfEmpty(seed->accounts, seed->lines, seed->release);
        if (!seeded) return ctx.Failed(seeded.message());
        if (!*seeded) {
            ctx.err << ctx.name << ": the database is not empty; demonstration data skipped\n";
            return static_cast<int>(kExitOk);
        }
        return OfferDemoUpdater(ctx, db);
    };
    return RunCommand(ctx, args, {Database::Mode::Create}, init);
}

}  // namespace ombrix::server
