// The real message boxes show their text as plain text: a service's name, a line's or a game's
// name and a service message with markup in them show the characters, never a link.

#include "gui/framework/message_box.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::framework {
namespace {

TEST(MessageBox, MarkupInTheTextShowsLiterally)
{
    const std::string texts[] = {
        "您的账号服务类型:<a href=\"x-scheme://run?a=1\">VIP</a>不能登录VIP线路",
        "<b>上海电信</b> &amp; 广州",
        "<img src=\"file:///etc/hostname\">魔兽世界",
        "<html><body>请重新登录<br>用户名</body></html>",
        "<p style=\"font-size:90px\">大字</p>",
    };
    SetMessageBoxAnswerer(nullptr);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const test::MessageBoxWatch watch;
        EXPECT_EQ(ShowMessageBox(nullptr, text, common::MessageIcon::Error),
                  common::MessageAnswer::Ok);
        ASSERT_EQ(watch.Boxes().size(), 1u);
        EXPECT_EQ(watch.Boxes()[0].format, Qt::PlainText);
        EXPECT_EQ(watch.Boxes()[0].text.toStdString(), text);
        EXPECT_FALSE(watch.Boxes()[0].opensLinks);
    }
}

}  // namespace
}  // namespace ombrix::framework
