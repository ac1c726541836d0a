/*
 * Builds the HTML pages as UTF-8 strings from fixed texts. Values that come with a request are
 * either escaped or shown only when they are plain digits. Callers walk OperatorPages and pass an
 * entry to RenderOperatorPage, which shares its frame with the news page.
 */
#include "server/http/pages.h"

#include <array>

namespace ombrix::server {
namespace {

// Titles and sentences go into the page unescaped, so they must not contain raw markup characters.
constexpr std::array kOperatorPages = {
    OperatorPage{"/", "OMBRIX 游戏加速", "欢迎使用 OMBRIX 网游加速服务，畅享低延迟游戏体验。"},
    OperatorPage{"/hyzx.asp", "会员注册", "请填写用户名和密码注册新会员账号。"},
    OperatorPage{"/lxwm.asp", "联系我们", "忘记密码请联系客服，核实身份后为您找回密码。"},
    OperatorPage{"/login2.asp", "账户充值", "请登录后选择充值金额，为您的账户充值。"},
    OperatorPage{"/zxgm.asp", "在线购买", "请选择需要的加速服务套餐并在线购买。"},
    OperatorPage{"/jszx.asp", "帮助中心", "这里汇集了常见问题的解答和使用说明。"},
};

// Works in one pass, so an ampersand it writes is not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c".
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Accepts one to six ASCII digits: "000012" passes, while "", "-5" and "1234567" do not.
bool IsShortNumber(std::string_view text)
{
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Inserts title and body as they are; escaping is up to the caller.
std::string Document(std::string_view title, std::string_view body)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    page += title;
    page += "</title></head>\n<body>";
    page += body;
    page += "</body></html>\n";
    return page;
}

}  // namespace

// The table is static, so the span and references to its entries stay valid.
std::span<const OperatorPage> OperatorPages()
{
    return kOperatorPages;
}

std::string RenderOperatorPage(const OperatorPage& page, std::string_view category)
{
    std::string body = "<h1>";
    body += page.title;
    body += "</h1><p>";
    body += page.sentence;
    body += "</p>";
    // Digits need no escaping; any other category is left out without an error.
    if (IsShortNumber(category)) {
        body += "<p>分类 ";
        body += category;
        body += "</p>";
    }
    return Document(page.title, body);
}

std::string AddressPage(std::string_view address)
{
    return "<html><body>您的IP是：[" + EscapeHtml(address) + "] 来自：本地网络</body></html>";
}

std::string NewsPage()
{
    return Document("OMBRIX 新闻",
                    "<h1>最新消息</h1><ul>"
                    "<li>线路维护通知：电信上海一区将于本周三凌晨 2:00 至 4:00 进行维护。</li>"
                    "<li>新游戏支持：加速器现已支持多款热门新游戏。</li>"
                    "<li>新增香港国际线路，海外游戏更流畅。</li>"
                    "</ul>");
}

}  // namespace ombrix::server
