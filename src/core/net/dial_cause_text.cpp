#include "core/net/dial_cause_text.h"

#include "core/common/exit_codes.h"

namespace ombrix::net {

using platform::DialCause;

std::string_view DialCauseWord(DialCause cause)
{
    switch (cause) {
        case DialCause::None:
            return {};
        case DialCause::NetworkManagerMissing:
            return "networkmanager-missing";
        case DialCause::PluginMissing:
            return "plugin-missing";
        case DialCause::NotAllowed:
            return "not-allowed";
        case DialCause::NoAnswer:
            return "no-answer";
        case DialCause::LoginRefused:
            return "login-refused";
        case DialCause::DroppedDuringSetup:
            return "dropped";
        case DialCause::EncryptionUnavailable:
            return "encryption-unavailable";
        case DialCause::Other:
            break;
    }
    return "other";
}

std::string DialCauseLine(DialCause cause, int reason)
{
    switch (cause) {
        case DialCause::None:
            return {};
        case DialCause::NetworkManagerMissing:
            return "原因：NetworkManager 没有运行，请启动网络管理服务后再试。";
        case DialCause::PluginMissing:
            return "原因：没有安装 NetworkManager 的 L2TP 插件（network-manager-l2tp）。";
        case DialCause::NotAllowed:
            return "原因：当前用户没有添加或启用 VPN 连接的权限。";
        case DialCause::NoAnswer:
            return "原因：服务器没有及时响应，请稍后再试或选择其他线路。";
        case DialCause::LoginRefused:
            return "原因：服务器拒绝了用户名或密码。";
        case DialCause::DroppedDuringSetup:
            return "原因：连接在建立过程中断开。";
        case DialCause::EncryptionUnavailable:
            return "原因：此系统的 L2TP 组件无法协商 MPPE 加密。";
        case DialCause::Other:
            break;
    }
    if (reason < 0) return "原因：NetworkManager 没有说明原因。";
    // The L2TP plugin ends every failed set-up with reason 0: a refused password (pppd's
    // "E=691") as much as a server that cannot be reached or that refuses the encryption.
    if (reason == platform::kVpnReasonUnknown) return std::string(kUnexplainedEndLine);
    return "原因：NetworkManager 报告的原因代码为 " + std::to_string(reason) + "。";
}

int DialCauseExitCode(DialCause cause)
{
    switch (cause) {
        case DialCause::None:
            return common::kExitOk;
        case DialCause::NetworkManagerMissing:
            return common::kExitNetworkManagerMissing;
        case DialCause::PluginMissing:
            return common::kExitPluginMissing;
        case DialCause::NotAllowed:
            return common::kExitNotAllowed;
        case DialCause::NoAnswer:
            return common::kExitNoAnswer;
        case DialCause::LoginRefused:
            return common::kExitLoginRefused;
        case DialCause::DroppedDuringSetup:
            return common::kExitDroppedDuringSetup;
        case DialCause::EncryptionUnavailable:
            return common::kExitEncryptionUnavailable;
        case DialCause::Other:
            break;
    }
    return common::kExitOtherDialFailure;
}

}  // namespace ombrix::net
