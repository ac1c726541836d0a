#include "server/admin/line_commands.h"

#include "server/admin/line_fields.h"
#include "server/admin/record_json.h"
#include "server/rules/field_rules.h"

namespace ombrix::server {

int LineAddCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, Concat({"--db", "--name"}, kLineFieldOptions), {},
                      {"--db", "--name", "--address"}, options, code)) {
        return code;
    }
    Line line;
    line.name = *options.Value("--name");
    if (auto error = CheckLineName(line.name); !error.empty()) return ctx.Usage(error);
    if (auto error = ApplyLineOptions(options, line); !error.empty()) return ctx.Usage(error);
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(db->Add<Line>(line));
}

int LineSetCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, Concat({"--db", "--name"}, kLineFieldOptions), {},
                      {"--db", "--name"}, options, code)) {
        return code;
    }
    if (!options.HasAny(kLineFieldOptions)) {
        return ctx.Usage("nothing to change; give at least one field option");
    }
    if (auto error = CheckLineName(*options.Value("--name")); !error.empty()) {
        return ctx.Usage(error);
    }
    Line checked;
    if (auto error = ApplyLineOptions(options, checked); !error.empty()) return ctx.Usage(error);
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    // Only the named fields change, read and written back in one transaction.
    return ctx.Report(db->Change<Line>(*options.Value("--name"),
                                       [&](Line& line) { ApplyLineOptions(options, line); }));
}

int LineRemoveCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db", "--name"}, {}, {"--db", "--name"}, options, code)) {
        return code;
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(db->Remove<Line>(*options.Value("--name")));
}

int LineListCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db"}, {}, {"--db"}, options, code)) return code;
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    const Result<std::vector<Line>> lines = db->List<Line>();
    if (!lines) return ctx.Failed(lines.message());
    nlohmann::json list = nlohmann::json::array();
    for (const Line& line : *lines) list.push_back(LineJson(line));
    ctx.Print(list);
    return kExitOk;
}

}  // namespace ombrix::server
