#include "server/http/identity_check.h"

#include "server/http/account_reply.h"
#include "server/rules/account_name.h"
#include "server/rules/password_hash.h"
#include "server/rules/version_compare.h"

namespace ombrix::server {

IdentityAnswer CheckIdentity(Database& db, const IdentityRequest& request, std::string_view today)
{
    IdentityAnswer answer;
    const Result<Account> found = db.Find<Account>(NormaliseAccountName(request.user));
    if (found.status() == DbStatus::NotFound) {
        SpendDummyVerification(request.password);
        answer.ok = true;
        answer.reply = RejectedReply();
        return answer;
    }
    if (!found) {
        answer.error = found.message();
        return answer;
    }
    const Account& account = *found;
    // The password is checked before the disabled flag so that the state of an account is only
    // told to someone who knows its password.
    if (!VerifyPassword(request.password, account.passwordHash)) {
        answer.ok = true;
        answer.reply = RejectedReply();
        return answer;
    }
    if (account.disabled) {
        answer.ok = true;
        answer.reply = DisabledReply();
        return answer;
    }
    const Result<Release> release = db.GetRelease();
    if (!release) {
        answer.error = release.message();
        return answer;
    }
    const bool update = ClientNeedsUpdate(request.clientVersion, release->version);
    const bool expired = std::string_view(account.validity) < today;
    answer.ok = true;
    answer.reply = AcceptedReply(account, update, expired);
    return answer;
}

}  // namespace ombrix::server
