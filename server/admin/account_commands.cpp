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

// Reads one line from standard input, without its line ending, and hashes it.
bool ReadPasswordHash(const CommandContext& ctx, std::string& hash, int& code)
{
    std::string password;
    std::getline(ctx.in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (auto error = CheckPassword(password); !error.empty()) {
        code = ctx.Failed(error + " (the password is read from standard input)");
        return false;
    }
    auto hashed = HashPassword(password);
    if (!hashed) {
        code = ctx.Failed("cannot hash the password");
        return false;
    }
    hash = std::move(*hashed);
    return true;
}

}  // namespace

int AccountAddCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, Concat({"--db", "--user"}, kAccountFieldOptions), {},
                      {"--db", "--user"}, options, code)) {
        return code;
    }
    Account account;
    account.user = NormaliseAccountName(*options.Value("--user"));
    account.validity = OneYearFromTodayUtcText();
    account.balance = "0.00";
    if (auto error = CheckUserName(account.user); !error.empty()) return ctx.Usage(error);
    if (auto error = ApplyAccountOptions(options, account); !error.empty()) {
        return ctx.Usage(error);
    }
    if (!ReadPasswordHash(ctx, account.passwordHash, code)) return code;
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(db->Add<Account>(account));
}

int AccountSetCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, Concat({"--db", "--user"}, kAccountFieldOptions),
                      {"--password-stdin"}, {"--db", "--user"}, options, code)) {
        return code;
    }
    if (!options.HasAny(Concat(kAccountFieldOptions, {"--password-stdin"}))) {
        return ctx.Usage("nothing to change; give at least one field option");
    }
    // The values are checked before the database is touched; inside the transaction they
    // cannot fail any more.
    Account checked;
    if (auto error = ApplyAccountOptions(options, checked); !error.empty()) {
        return ctx.Usage(error);
    }
    std::string passwordHash;
    if (options.Has("--password-stdin") && !ReadPasswordHash(ctx, passwordHash, code)) {
        return code;
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    // Only the fields named on the command line change; the rest is read and written back in
    // the same transaction, so that concurrent changes of other fields are kept.
    return ctx.Report(
        db->Change<Account>(NormaliseAccountName(*options.Value("--user")), [&](Account& account) {
            ApplyAccountOptions(options, account);
            if (!passwordHash.empty()) account.passwordHash = passwordHash;
        }));
}

int AccountRemoveCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db", "--user"}, {}, {"--db", "--user"}, options, code)) {
        return code;
    }
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    return ctx.Report(db->Remove<Account>(NormaliseAccountName(*options.Value("--user"))));
}

int AccountListCommand(const CommandContext& ctx, CommandArgs args)
{
    CommandOptions options;
    int code = kExitOk;
    if (!ParseOptions(ctx, args, {"--db"}, {}, {"--db"}, options, code)) return code;
    const auto db = OpenDb(ctx, options, Database::Mode::Existing);
    if (!db) return kExitFailed;
    const Result<std::vector<Account>> accounts = db->List<Account>();
    if (!accounts) return ctx.Failed(accounts.message());
    nlohmann::json list = nlohmann::json::array();
    for (const Account& account : *accounts) list.push_back(AccountJson(account));
    ctx.Print(list);
    return kExitOk;
}

}  // namespace ombrix::server
