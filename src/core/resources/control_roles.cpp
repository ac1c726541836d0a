/*
 * Answers two questions about a control, given its dialog and its number: which name to read out,
 * and whether it is a title bar button. Each answer comes from a linear scan of a constant table,
 * with no state kept between calls. The tables are independent, so a caption button that is to
 * have a name needs a row in both.
 */
#include "core/resources/control_roles.h"

#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"

namespace ombrix::resources {
namespace {

struct AccessibleName
{
    int dialog;
    int control;
    // Views a string literal, so the text handed to callers stays valid for the whole run.
    std::string_view name;
};

// Control numbers repeat across dialogs with other meanings (1036, 1043, 1046), so each entry
// names its dialog.
constexpr AccessibleName kNames[] = {
    {kLoginDialog, kIdcEditUsername, "用户名"},
    {kLoginDialog, kIdcEditPassword, "密码"},
    {kLoginDialog, kIdcButtonLogin, "登录"},
    {kLoginDialog, kIdcCheckRemember, "记住密码"},
    {kLoginDialog, kIdcButtonClose, "关闭"},
    {kLoginDialog, kIdcButtonMinize, "最小化"},
    {kLoginDialog, kIdcButtonRegist, "注册新账号"},
    {kLoginDialog, kIdcButtonFindPassword, "找回密码"},
    {kLoginDialog, kIdcHome, "官方网站"},
    {kLoginDialog, kIdcCzOnline, "在线充值"},

    {kMainDialog, kIdcButtonConnect, "开始加速"},
    {kMainDialog, kIdcButtonDisconn, "断开连接"},
    {kMainDialog, kIdcButtonClose, "关闭"},
    {kMainDialog, kIdcButtonMinize, "最小化"},
    {kMainDialog, kIdcButtonBack, "联系我们"},
    {kMainDialog, kIdcButtonCz, "购买加速服务"},
    {kMainDialog, kIdcButtonHelp, "帮助中心"},
    {kMainDialog, kIdcButtonUsercenter, "用户中心"},
    {kMainDialog, kIdcButtonGamelist, "选择游戏"},
    {kMainDialog, kIdcButtonIplist, "选择线路"},
    {kMainDialog, kIdcButton5, "当前加速的游戏"},
    {kMainDialog, kIdcButton6, "当前使用的线路"},
    {kMainDialog, kIdcComboGames, "游戏"},
    {kMainDialog, kIdcComboLines, "线路"},
    {kMainDialog, kIdcEditElapsed, "连接时间"},
    {kMainDialog, kIdcEditStartupStatus, "启动状态"},
    {kMainDialog, kIdcProgressStartup, "测速进度"},
    {kMainDialog, kIdcListServers, "线路列表"},

    {kServerListDialog, kIdcListServers, "线路列表"},
    {kServerListDialog, kIdcButton1, "关闭"},
    {kServerListDialog, kIdcButtonSelectGame, "确定选择"},
    {kServerListDialog, kIdcButtonFlush, "刷新测速"},
    {kServerListDialog, kIdcEditRefreshStatus, "测速状态"},

    {kGameListDialog, kIdcButtonGclose, "关闭"},
    {kGameListDialog, kIdcEditSearch, "搜索游戏"},
    {kGameListDialog, kIdcListGames, "游戏列表"},
};

struct CaptionButton
{
    int dialog;
    int control;
};

// The dialog is part of the key because 1036 closes the server list but is the home button of the
// login window and the contact button of the main one. Matched by number alone, those two would
// count as caption buttons.
constexpr CaptionButton kCaptionButtons[] = {
    {kLoginDialog, kIdcButtonClose},  {kLoginDialog, kIdcButtonMinize},
    {kMainDialog, kIdcButtonClose},   {kMainDialog, kIdcButtonMinize},
    {kServerListDialog, kIdcButton1}, {kGameListDialog, kIdcButtonGclose},
};

}  // namespace

bool IsCaptionButton(int dialogId, int controlId)
{
    for (const CaptionButton& entry : kCaptionButtons)
        if (entry.dialog == dialogId && entry.control == controlId) return true;
    return false;
}

// Number 1046 gives "在线充值" in the login window, "帮助中心" in the main window and "刷新测速" in the server
// list; in the game list it has no row and gives an empty view.
std::string_view AccessibleControlName(int dialogId, int controlId)
{
    // The first match wins, so a second row for the same pair would never be reached.
    for (const AccessibleName& entry : kNames)
        if (entry.dialog == dialogId && entry.control == controlId) return entry.name;
    return {};
}

}  // namespace ombrix::resources
