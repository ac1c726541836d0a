#pragma once
// The account check: one form POST of the user name, the password and the client's version to
// the service, and the decoded reply. The login window makes one per press of its button.

#include "core/service/login_result.h"
#include "core/service/account_reply.h"

#include <string>
#include <string_view>

namespace ombrix::service {

inline constexpr const char* kWelcomeMessage = "欢迎使用珀汐网络加速器";
inline constexpr const char* kCannotConnectMessage = "无法连接验证服务器.\n";
inline constexpr const char* kBadReplyMessage = "没有返回正确的信息!\n验证信息错误";
inline constexpr const char* kWrongPasswordMessage = "用户名或密码错误";
inline constexpr const char* kRejectedMessage = "请重新登录用户名和密码";
inline constexpr const char* kAcceptedMessage = "欢迎登陆";

class CAccountCheck
{
public:
    CAccountCheck();

    // True when the service accepted the account and the results are filled. Failures show
    // their message box and leave the results undefined.
    bool Check(std::string_view userName, std::string_view password);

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
