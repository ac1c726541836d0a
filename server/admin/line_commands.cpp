#include "server/admin/line_commands.h"

#include "server/admin/line_fields.h"
#include "server/admin/record_json.h"
#include "server/rules/field_rules.h"

namespace ombrix::server {

int LineAddCommand(const CommandContext& ctx, CommandArgs args)
{
    Line line;
    const auto check = [&](const CommandOptions& options) {
        line.name = *options.Value("--name");
        if (FieldCheck checked = CheckLineName(line.name); !checked)
            return ctx.Usage(checked.error());
        if (FieldCheck checked = ApplyLineOptions(options, line); !checked)
            return ctx.Usage(checked.error());
        return static_cast<int>(kExitOk);
    };
    return RunCommand(ctx, args, check, [&](const CommandOptions&, Database& db) {
        return ctx.Report(db.Add(line));
    });
}

int LineSetCommand(const CommandContext& ctx, CommandArgs args)
{
    const auto check = [&](const CommandOptions& options) {
        if (!options.HasAny(kLineFieldOptions)) {
            return ctx.Usage("nothing to change; give at least one field option");
        }
        if (FieldCheck checked = CheckLineName(*options.Value("--name")); !checked) {
            return ctx.Usage(checked.error());
        }
        Line copy;
        if (FieldCheck checked = ApplyLineOptions(options, copy); !checked) {
            return ctx.Usage(checked.error());
        }
        return static_cast<int>(kExitOk);
    };
    // Only the named fields change, read and written back in one transaction.
    const auto change = [&](const CommandOptions& options, Database& db) {
        return ctx.Report(db.Change<Line>(*options.Value("--name"),
                                          [&](Line& line) { ApplyLineOptions(options, line); }));
    };
    return RunCommand(ctx, args, check, change);
}

int LineRemoveCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions& options, Database& db) {
        return ctx.Report(db.Remove<Line>(*options.Value("--name")));
    });
}

int LineListCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions&, Database& db) {
        const Result<std::vector<Line>> lines = db.List<Line>();
        if (!lines) return ctx.Failed(lines.message());
        nlohmann::json list = nlohmann::json::array();
        for (const Line& line : *lines) list.push_back(LineJson(line));
        ctx.Print(list);
        return static_cast<int>(kExitOk);
    });
}

}  // namespace ombrix::server
