/*
 * Turns the account subcommands into database calls through RunCommand, which parses the options,
 * runs an optional check, opens the database and then calls the body. Add and set validate their
 * options and hash the password in the check, so that bad input ends the command before the
 * database is opened; a variable captured by reference carries the outcome to the body. Remove,
 * unlock and list have no check. User names pass through NormaliseAccountName on their way in, so
 * that adding and later lookups use the same key.
 */
#include "server/admin/account_commands.h"

#include "server/admin/account_fields.h"
#include "server/admin/record_json.h"
#include "server/rules/account_name.h"
#include "server/rules/calendar_date.h"
#include "server/rules/field_rules.h"
#include "server/rules/password_hash.h"

#include <istream>
#include <string>

namespace ombrix::server {
namespace {

// Reads one line from standard input, without its line ending, and hashes it. Returns kExitOk
// or the exit code after printing why not.
int ReadPasswordHash(const CommandContext& ctx, std::string& hash)
{
    std::string password;
    std::getline(ctx.in, password);
    // getline drops only the \n, so a CRLF line arrives as "secret\r"; hashing that would store a
    // password the user never typed.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (FieldCheck checked = CheckPassword(password); !checked) {
        return ctx.Failed(checked.error() + " (the password is read from standard input)");
    }
    auto hashed = HashPassword(password);
    if (!hashed) return ctx.Failed("cannot hash the password");
    hash = std::move(*hashed);
    return kExitOk;
}

}  // namespace

int AccountAddCommand(const CommandContext& ctx, CommandArgs args)
{
    Account account;
    const auto check = [&](const CommandOptions& options) {
        account.user = NormaliseAccountName(*options.Value("--user"));
        // The defaults go in before ApplyAccountOptions, so that --validity and --balance replace
        // them when given.
        account.validity = OneYearFromTodayUtcText();
        account.balance = "0.00";
        if (FieldCheck checked = CheckUserName(account.user); !checked)
            return ctx.Usage(checked.error());
        if (FieldCheck checked = ApplyAccountOptions(options, account); !checked) {
            return ctx.Usage(checked.error());
        }
        // The password comes last: a refused name or field option returns before standard input is
        // read.
        return ReadPasswordHash(ctx, account.passwordHash);
    };
    return RunCommand(ctx, args, check, [&](const CommandOptions&, Database& db) {
        return ctx.Report(db.Add(account));
    });
}

int AccountSetCommand(const CommandContext& ctx, CommandArgs args)
{
    std::string passwordHash;
    const auto check = [&](const CommandOptions& options) {
        if (!options.HasAny(Concat(kAccountFieldOptions, {"--password-stdin"}))) {
            return ctx.Usage("nothing to change; give at least one field option");
        }
        // The values are checked before the database is touched; inside the transaction they
        // cannot fail any more.
        Account copy;
        if (FieldCheck checked = ApplyAccountOptions(options, copy); !checked) {
            return ctx.Usage(checked.error());
        }
        if (!options.Has("--password-stdin")) return static_cast<int>(kExitOk);
        return ReadPasswordHash(ctx, passwordHash);
    };
    // Only the fields named on the command line change; the rest is read and written back in
    // the same transaction, so that concurrent changes of other fields are kept.
    const auto change = [&](const CommandOptions& options, Database& db) {
        return ctx.Report(db.Change<Account>(NormaliseAccountName(*options.Value("--user")),
                                             [&](Account& account) {
                                                 // The result can be ignored: ApplyAccountOptions
                                                 // judges only the option values, never the record,
                                                 // and the same options have already passed on the
                                                 // blank copy.
                                                 ApplyAccountOptions(options, account);
                                                 // Empty means that --password-stdin was not given,
                                                 // and the stored hash stays as it is.
                                                 if (!passwordHash.empty()) {
                                                     account.passwordHash = passwordHash;
                                                 }
                                             }));
    };
    return RunCommand(ctx, args, check, change);
}

int AccountRemoveCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions& options, Database& db) {
        return ctx.Report(db.Remove<Account>(NormaliseAccountName(*options.Value("--user"))));
    });
}

int AccountUnlockCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions& options, Database& db) {
        return ctx.Report(db.ClearLoginFailures(NormaliseAccountName(*options.Value("--user"))));
    });
}

int AccountListCommand(const CommandContext& ctx, CommandArgs args)
{
    return RunCommand(ctx, args, [&](const CommandOptions&, Database& db) {
        const Result<std::vector<Account>> accounts = db.List<Account>();
        if (!accounts) return ctx.Failed(accounts.message());
        // Started as an array because a default json value is null: with no accounts the output is
        // [] and not null.
        nlohmann::json list = nlohmann::json::array();
        for (const Account& account : *accounts) list.push_back(AccountJson(account));
        ctx.Print(list);
        return static_cast<int>(kExitOk);
    });
}

}  // namespace ombrix::server
