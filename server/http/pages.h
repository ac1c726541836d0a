#pragma once
// The small HTML pages of the service, as UTF-8 text (the web layer converts where a page is
// sent in GBK).

#include <span>
#include <string>
#include <string_view>

namespace ombrix::server {

struct OperatorPage
{
    const char* path;
    const char* title;
    const char* sentence;
};

// The operator's pages: home, register, contact / find password, recharge, purchase, help.
std::span<const OperatorPage> OperatorPages();

// category: the help page's SortID query value; shown only when it is a short decimal number.
std::string RenderOperatorPage(const OperatorPage& page, std::string_view category);

// "<html><body>您的IP是：[address] 来自：本地网络</body></html>"
std::string AddressPage(std::string_view address);

std::string NewsPage();

}  // namespace ombrix::server
