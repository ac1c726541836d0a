// The server list's choice: its two boxes, the service tier, the refusal's text and closing.

#include "server_list_dialog_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

// An empty selection is caught before any tier check: the click brings up a warning and gives no
// result, so Run reports kResultLeftOpen.
TEST_F(ServerList, ChooseWithoutASelectionWarnsAndStaysOpen)
{
    UseServers(FourLines());
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    // Read inside the callback, straight after the click, so it tells the window's state while Run
    // still has it.
    bool openAfterBox = false;
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Click(d, resources::kIdcButtonSelectGame);
        openAfterBox = d.isVisible();
    });
    EXPECT_TRUE(openAfterBox);
    EXPECT_EQ(result, kResultLeftOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请选择加速服务器!");
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].icon, common::MessageIcon::Warning);
    // 0 is also the index of the first server, so this value alone does not mean that nothing was
    // chosen; the result of Run tells the two apart.
    EXPECT_EQ(dialog.SelectedServer(), 0);
}

// Each case opens a new window for one service type, selects a row and clicks the choose button.
// The row is accepted when its server's tiers hold that type; otherwise a box explains the refusal
// and the window stays.
TEST_F(ServerList, ChoiceAppliesTheServiceTier)
{
    // Rows: 香港 (last line, tiers 3), 上海电信 (3), 北京移动 (19).
    UseServers(FourLines());
    // Puts 香港 in row 0 although group 2 does not list it, so rows 0, 1 and 2 stand for servers 3,
    // 0 and 2.
    state_.lastLine.name = "香港";
    const std::string refusal =
        "您的账号服务类型:普通会员不能登录VIP线路，请选择其他线路，或者到官方网站购买服务！";
    struct Case
    {
        int serviceType;
        int row;
        int result;
        // Index in the server table, not the row. A refused choice sets it too: type 3 on row 2 is
        // refused and still leaves 2 here.
        int selected;
        bool refused;
    };
    const Case cases[] = {
        {3, 0, kIdOk, 3, false},
        {3, 1, kIdOk, 0, false},
        {3, 2, kResultLeftOpen, 2, true},
        {19, 2, kIdOk, 2, false},
        // The last line's row is checked like any other.
        {19, 0, kResultLeftOpen, 3, true},
        // "3" is not "03".
        {103, 1, kResultLeftOpen, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.serviceType) + " / row " + std::to_string(c.row));
        // The cases share boxes; uncleared, the fourth case, which expects none, would find the
        // third's refusal.
        boxes.clear();
        CDailogIPList dialog(state_, c.serviceType, 2, "普通会员", options);
        const int result = Run(dialog, [&](CDailogIPList& d) {
            Select(d, c.row);
            Click(d, resources::kIdcButtonSelectGame);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.SelectedServer(), c.selected);
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, refusal);
            EXPECT_EQ(boxes[0].caption, "珀汐");
            EXPECT_EQ(boxes[0].icon, common::MessageIcon::None);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }

    // After a refusal another line can still be chosen.
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    const int result = Run(dialog, [&](CDailogIPList& d) {
        Select(d, 2);
        Click(d, resources::kIdcButtonSelectGame);
        Select(d, 1);
        Click(d, resources::kIdcButtonSelectGame);
    });
    EXPECT_EQ(result, kIdOk);
    // The refused row had set 2, so 0 shows that the second choice replaced it.
    EXPECT_EQ(dialog.SelectedServer(), 0);
}

// The service's name in the refusal is text: a link in it is neither drawn nor followed.
TEST_F(ServerList, RefusalShowsTheServiceNameLiterally)
{
    // Rows: 香港 (last line, tiers 3), 上海电信 (3), 北京移动 (19).
    UseServers(FourLines());
    state_.lastLine.name = "香港";
    const test::FakeBrowser browser;
    const std::string name = "<a href=\"x-scheme://run\">普通会员</a><b>!</b>";
    // With no answerer set, the refusal comes up as a box whose text format and link handling the
    // watch can read.
    framework::SetMessageBoxAnswerer(nullptr);
    const test::MessageBoxWatch watch;
    CDailogIPList dialog(state_, 3, 2, name, options);
    Run(dialog, [&](CDailogIPList& d) {
        Select(d, 2);
        Click(d, resources::kIdcButtonSelectGame);
    });
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].format, Qt::PlainText);
    EXPECT_EQ(
        watch.Boxes()[0].text.toStdString(),
        "您的账号服务类型:" + name + "不能登录VIP线路，请选择其他线路，或者到官方网站购买服务！");
    EXPECT_FALSE(watch.Boxes()[0].opensLinks);
    EXPECT_TRUE(browser.Opened().empty());
}

TEST_F(ServerList, CloseButtonCancels)
{
    UseServers(FourLines());
    CDailogIPList dialog(state_, 3, 2, "普通会员", options);
    EXPECT_EQ(Run(dialog, [](CDailogIPList& d) { Click(d, resources::kIdcButton1); }), kIdCancel);
    // Return and Escape do not end the window.
    CDailogIPList keys(state_, 3, 2, "普通会员", options);
    EXPECT_EQ(Run(keys,
                  [](CDailogIPList& d) {
                      // Keys go to the child that has the focus, or to the window itself when none
                      // has.
                      QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;
                      test::Key(focus, Qt::Key_Escape);
                      test::Key(focus, Qt::Key_Return);
                  }),
              kResultLeftOpen);
}

}  // namespace
}  // namespace ombrix::windows
