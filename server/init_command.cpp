/*
 * Creates the database schema and, when --demo is given, adds demonstration accounts, lines and a
 * release to a database that is still empty.
 */
#include "server/init_command.h"

#include "server/demo_data.h"

namespace ombrix::server {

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
    // The passwords are hashed before any record is written, so a hashing failure ends the command
    // with the schema alone created.
    const auto seed = DemoSeed();
    if (!seed) return ctx.Failed("cannot hash the demonstration passwords");
    bool seeded = false;
    const DbOutcome outcome = db->SeedIfEmpty(seed->accounts, seed->lines, seed->release, seeded);
    if (!outcome.ok()) return ctx.Failed(outcome.message);
    // Skipping the data is no error: a note goes to ctx.err and the exit code is still kExitOk.
    if (!seeded) ctx.err << ctx.name << ": the database is not empty; demonstration data skipped\n";
    return kExitOk;
}

}  // namespace ombrix::server
