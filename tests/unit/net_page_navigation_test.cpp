/*
 * Checks the rule that decides whether a page view may go to an address, using one table for the
 * page itself and for frames inside it. Web addresses with a host pass in both places, and so does
 * the one address the program asked for.
 */
#include "core/net/page_navigation.h"

#include <gtest/gtest.h>

namespace ombrix::net {
namespace {

TEST(PageNavigation, OnlyWebPagesAndTheRequestedAddress)
{
    const std::string_view requested = "file:///opt/ombrix/news.html";
    // Content made inside a page (data, about:blank, blob) may fill a frame but not replace the
    // page itself.
    const struct
    {
        const char* url;
        bool main;  // allowed as the page itself
        bool sub;   // allowed in a frame inside it
    } cases[] = {
        {"http://news.ombrix.example/rssnew.html", true, true},
        {"https://news.ombrix.example/a?b#c", true, true},
        {"HTTPS://NEWS.OMBRIX.EXAMPLE/", true, true},
        {"file:///opt/ombrix/news.html", true, true},  // the program asked for it
        {"file:///opt/ombrix/other.html", false, false},
        {"file:///etc/passwd", false, false},
        {"x-scheme://run?arg=1", false, false},
        {"steam://run/10", false, false},
        {"mailto:someone@example.com", false, false},
        {"javascript:alert(1)", false, false},
        {"data:text/html,<script>alert(1)</script>", false, true},
        {"about:blank", false, true},
        {"blob:https://news.ombrix.example/1234", false, true},
        {"ftp://example.com/file", false, false},
        {"http:///no-host", false, false},
        {"http:", false, false},
        {"", false, false},
        {"qrc:/news.html", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageMayNavigate(c.url, PageFrame::Main, requested), c.main) << c.url;
        EXPECT_EQ(PageMayNavigate(c.url, PageFrame::Sub, requested), c.sub) << c.url;
    }
    // An empty requested address means that nothing was asked for. It must not match an empty
    // target, and the file allowed above is refused without it.
    EXPECT_FALSE(PageMayNavigate("", PageFrame::Main, ""));
    EXPECT_FALSE(PageMayNavigate("file:///opt/ombrix/news.html", PageFrame::Main, ""));
}

}  // namespace
}  // namespace ombrix::net
