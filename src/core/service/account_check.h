#pragma once
// The account check: one form POST of the user name, the password and the client's version to
// the service, and the decoded reply. The login window makes one per press of its button.

#include "core/common/result.h"
#include "core/service/account_reply.h"
#include "core/service/login_result.h"

#include <string>
#include <string_view>

namespace ombrix::service {

class CAccountCheck
{
public:
    CAccountCheck();

    // Success when the service accepted the account and the results are filled. A failure
    // carries the message box to show and leaves the results undefined.
    common::Status Check(std::string_view userName, std::string_view password);

    std::string Message() const { return message_; }
    std::string Validity() const { return reply_.validity; }
    const AccountReply& Reply() const { return reply_; }

    // The values the main window receives, with the typed user name and password.
    service::LoginResult ToLoginResult(std::string_view userName, std::string_view password) const;

private:
    std::string message_;
    AccountReply reply_;
};

}  // namespace ombrix::service
