/*
 * Runs a command in fixed stages: parse the options, run the check if there is one, require --db,
 * open the database, call the body. A bad command line ends it with the usage code, a database
 * that does not open with the failure code; the check and the body supply codes of their own.
 */
#include "server/admin/command_context.h"

#include "server/admin/command_table.h"

#include <ostream>

namespace ombrix::server {

int CommandContext::Usage(const std::string& message) const
{
    err << name << ": " << message << "\n";
    if (showUsage) err << CommandUsage();
    return kExitUsage;
}

int CommandContext::Failed(const std::string& message) const
{
    err << name << ": " << message << "\n";
    return kExitFailed;
}

int CommandContext::Report(const Done& done) const
{
    return done ? kExitOk : Failed(done.message());
}

void CommandContext::Print(const nlohmann::json& value) const
{
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
    // and nothing would be printed.
    out << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

OptionNames Concat(const OptionNames& a, const OptionNames& b)
{
    OptionNames all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandCheck& check, const CommandBody& body)
{
    const ParsedOptions options = CommandOptions::Parse(args, ctx.options);
    if (!options) return ctx.Usage(options.error().message);
    if (check) {
        if (const int code = check(*options); code != kExitOk) return code;
    }
    const std::string* location = options->Value("--db");
    if (location == nullptr) return ctx.Usage("option --db is required");
    const auto db = Database::Open(*location, shape.mode, shape.connections);
    if (!db) return ctx.Failed(db.message());
    // The reference is meant for this call only: db is a local handle that goes away when the
    // function returns.
    return body(*options, **db);
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandCheck& check,
               const CommandBody& body)
{
    return RunCommand(ctx, args, CommandShape{}, check, body);
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandBody& body)
{
    // The null check becomes an empty function, which the full overload tests for and skips.
    return RunCommand(ctx, args, shape, nullptr, body);
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandBody& body)
{
    return RunCommand(ctx, args, CommandShape{}, nullptr, body);
}

}  // namespace ombrix::server
