/*
 * Checks an account with the service, and saves, clears or shows the remembered name and password.
 * RunAccountCommand picks the handler by the second word. A handler that needs options tests them
 * before it reaches the service or the store, so a usage error has no effect there; otherwise it
 * prints one result object and returns the exit code.
 */
#include "cli/commands.h"
#include "cli/message_output.h"
#include "cli/output.h"
#include "cli/password_input.h"

#include "core/account/account_store.h"
#include "core/service/account_check.h"

namespace ombrix::cli {
namespace {

int Check(const Arguments& args)
{
    const auto user = args.Option("user");
    if (!user || user->empty()) return UsageError("account check needs --user NAME");
    const auto password = PasswordFromArguments(args);
    // An empty password is refused here, while remember refuses only a missing one.
    if (!password || password->empty())
        return UsageError("account check needs a password: use --password-stdin");

    service::CAccountCheck check;
    const common::Status checked = check.Check(*user, *password);
    if (!checked) PrintFailure(checked.failure());

    nlohmann::ordered_json out;
    out["ok"] = checked.ok();
    out["message"] = check.Message();
    if (!checked) {
        out["error"] = checked.failure().text;
        // Too many attempts gets a cause and an exit code of its own (3 instead of 1), so that a
        // script can wait instead of treating the password as wrong.
        const bool tooMany = checked.code() == common::FailureCode::TooManyAttempts;
        if (tooMany) out["cause"] = kTooManyAttemptsCause;
        PrintResult(out, args.Flag("json"));
        return tooMany ? kExitTooManyAttempts : kExitFailed;
    }
    const service::AccountReply& r = check.Reply();
    out["validity"] = r.validity;
    out["balance"] = r.balance;
    out["service"] = r.serviceName;
    out["tier"] = r.serviceTier;
    out["group"] = r.lineGroup;
    out["online"] = r.alreadyOnline;
    out["expired"] = r.expiredFlag;
    out["update"] = r.updateFlag;
    PrintResult(out, args.Flag("json"));
    return kExitOk;
}

// The strings are part of the command's output, so scripts may compare them. The switch has no
// default, which lets the compiler warn when a new place is not handled.
const char* PlaceName(account::PasswordPlace place)
{
    switch (place) {
        case account::PasswordPlace::SecretService:
            return "secret-service";
        case account::PasswordPlace::Value2:
            return "value2";
        case account::PasswordPlace::None:
            break;
    }
    return "none";
}

int Remember(const Arguments& args)
{
    const auto user = args.Option("user");
    if (!user) return UsageError("account remember needs --user NAME");
    const auto password = PasswordFromArguments(args);
    if (!password) return UsageError("account remember needs a password: use --password-stdin");
    // The limit counts bytes, not characters: a name of 43 Chinese characters at three bytes each
    // takes 129 and is refused.
    if (user->size() >= account::kAccountFieldCapacity ||
        password->size() >= account::kAccountFieldCapacity)
        return UsageError("user name and password are limited to 127 bytes each");
    const account::CAccountStore store;
    account::PasswordPlace place = account::PasswordPlace::None;
    const bool ok = store.Save(*user, *password, &place);
    nlohmann::ordered_json out;
    out["ok"] = ok;
    if (ok) out["password_store"] = PlaceName(place);
    PrintResult(out, args.Flag("json"));
    return ok ? kExitOk : kExitFailed;
}

int Forget(const Arguments& args)
{
    const account::CAccountStore store;
    // Forgetting is saving an empty pair, so the user name goes along with the password.
    const bool ok = store.Save("", "");
    PrintResult({{"ok", ok}}, args.Flag("json"));
    return ok ? kExitOk : kExitFailed;
}

int Recall(const Arguments& args)
{
    const account::CAccountStore store;
    const account::SavedAccount saved = store.Load();
    const std::string& user = saved.userName;
    const std::string& password = saved.password;
    nlohmann::ordered_json out;
    out["user"] = user;
    // The saved password is shown only when asked for by name.
    if (args.Flag("reveal"))
        out["password"] = password;
    else
        out["password"] = password.empty() ? "" : "********";
    // Derived from the password alone: a saved name without a password gives false. The mask above
    // has eight stars whatever the password's length, so it does not give the length away.
    out["remember"] = !password.empty();
    PrintResult(out, args.Flag("json"));
    return kExitOk;
}

}  // namespace

int RunAccountCommand(const Arguments& args)
{
    const std::string verb = args.words.size() > 1 ? args.words[1] : "";
    // Tested before the verb is looked at, so "account forget x" erases nothing. words[0] is the
    // group word itself; a missing verb stays empty and ends in the usage error below.
    if (args.words.size() > 2) return UsageError("unexpected word " + args.words[2]);
    if (verb == "check") return Check(args);
    if (verb == "remember") return Remember(args);
    if (verb == "forget") return Forget(args);
    if (verb == "recall") return Recall(args);
    return UsageError("account needs one of: check, remember, forget, recall");
}

}  // namespace ombrix::cli
