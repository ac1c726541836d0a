#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/resources/menu_resources.h"
#include "gui/framework/dialog.h"
#include "gui/framework/program_icon.h"
#include "gui/windows/client_tray.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>

#include <vector>

namespace ombrix::windows {
namespace {

using resources::kIdTrayDisconnect;
using resources::kIdTrayHideWindow;
using resources::kIdTrayShowWindow;

// A target window that handles the three commands as the main window does: show and shrink
// move the default to the other one.
class Target : public framework::CDialog
{
public:
    explicit Target(CSystemTray& tray) : CDialog(resources::AboutDialogTemplate())
    {
        MapClicked(kIdTrayShowWindow, [this, &tray] {
            commands.push_back(kIdTrayShowWindow);
            show();
            tray.SetDefaultCommand(kIdTrayHideWindow, false);
        });
        MapClicked(kIdTrayHideWindow, [this, &tray] {
            commands.push_back(kIdTrayHideWindow);
            hide();
            tray.SetDefaultCommand(kIdTrayShowWindow, false);
        });
        MapClicked(kIdTrayDisconnect, [this] { commands.push_back(kIdTrayDisconnect); });
    }
    std::vector<int> commands;
};

// The tray as the main window creates it on its first connection. Offscreen there is no
// notification area, so the icon itself is never added.
bool CreateClientIcon(CSystemTray& tray)
{
    return tray.CreateTrayIcon(nullptr, framework::kWmNetCheckDone, common::kTrayToolTip,
                               framework::LoadIconResource(framework::kProgramIcon),
                               resources::kTrayMenu, false, common::kTrayBalloonText,
                               common::kTrayBalloonTitle, BalloonIcon::Warning, 20);
}

// The client's icon whose commands go to a target window on screen.
struct IconWithTarget
{
    IconWithTarget()
    {
        CreateClientIcon(tray);
        target.Create();
        target.show();
        tray.SetTargetWnd(&target);
    }
    CTunrelTray tray;
    Target target{tray};
};

struct MenuItem
{
    std::string text;
    int id = 0;
    bool separator = false;
    bool isDefault = false;
    bool operator==(const MenuItem&) const = default;
};

std::vector<MenuItem> Items(const QMenu& menu)
{
    std::vector<MenuItem> items;
    for (QAction* a : menu.actions())
        items.push_back({a->text().toStdString(), a->data().toInt(), a->isSeparator(),
                         a == menu.defaultAction()});
    return items;
}

void PrintTo(const MenuItem& item, std::ostream* os)
{
    *os << "{" << item.text << "," << item.id << (item.separator ? ",sep" : "")
        << (item.isDefault ? ",default" : "") << "}";
}

TEST(TrayIcon, WithoutNotificationAreaItCountsAsHiddenAndRemoved)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    CTunrelTray tray;
    EXPECT_TRUE(tray.IsRemoved());
    EXPECT_FALSE(CreateClientIcon(tray));
    EXPECT_TRUE(tray.IsHidden());
    EXPECT_TRUE(tray.IsRemoved());
    EXPECT_TRUE(tray.IsShowPending());
    EXPECT_FALSE(tray.IsIconVisible());
    EXPECT_EQ(tray.CallbackMessage(), 0x465u);
    EXPECT_EQ(tray.ToolTip(), "已连接服务器");
}

// On a StatusNotifierItem host the balloon's icon stands in the item's place while it shows:
// the balloon carries the program's icon there, so the item never shows a warning sign; an
// XEmbed tray's balloon is a tip beside the icon and keeps its kind.
TEST(TrayIcon, BalloonLeavesTheItemThePrograms)
{
    const QIcon program = framework::LoadIconResource(framework::kProgramIcon);
    ASSERT_FALSE(program.isNull());
    const struct
    {
        BalloonIcon balloon;
        bool statusNotifierHost;
        bool programIcon;  // the balloon carries the item's icon
        QSystemTrayIcon::MessageIcon kind;
    } cases[] = {
        {BalloonIcon::Warning, true, true, QSystemTrayIcon::NoIcon},
        {BalloonIcon::Information, true, true, QSystemTrayIcon::NoIcon},
        {BalloonIcon::Error, true, true, QSystemTrayIcon::NoIcon},
        {BalloonIcon::Warning, false, false, QSystemTrayIcon::Warning},
        {BalloonIcon::Information, false, false, QSystemTrayIcon::Information},
        {BalloonIcon::None, false, false, QSystemTrayIcon::NoIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.balloon) + 10 * c.statusNotifierHost);
        const BalloonLook look = BalloonLookFor(c.balloon, program, c.statusNotifierHost);
        EXPECT_EQ(look.kind, c.kind);
        if (c.programIcon) {
            EXPECT_EQ(look.icon.cacheKey(), program.cacheKey());
            EXPECT_EQ(look.icon.pixmap(16).toImage(), program.pixmap(16).toImage());
        } else {
            EXPECT_TRUE(look.icon.isNull());
        }
    }
}

TEST(TrayIcon, CutsTheToolTipTo127Characters)
{
    const struct
    {
        std::string tooltip;
        std::string kept;
    } cases[] = {
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(200, 'a'), std::string(127, 'a')},
        {std::string(3 * 64, 'x') + "珀汐珀汐", std::string(127, 'x')},
        {"珀" + std::string(126, 'b') + "汐", "珀" + std::string(126, 'b')},
    };
    for (const auto& c : cases) {
        CSystemTray tray;
        tray.CreateTrayIcon(nullptr, 0, c.tooltip, QIcon(), resources::kTrayMenu, false, "", "",
                            BalloonIcon::None, 0);
        EXPECT_EQ(tray.ToolTip(), c.kept) << c.tooltip;
    }
}

TEST(TrayMenu, ShowsTheClientTextsWithTheDefaultItemBold)
{
    CTunrelTray tray;
    CreateClientIcon(tray);
    const auto item = [](std::string text, int id, bool isDefault) {
        return MenuItem{std::move(text), id, false, isDefault};
    };
    const MenuItem separator{"", 0, true, false};
    const struct
    {
        int item;
        bool byPosition;
        int command;  // what a left click posts
        std::vector<MenuItem> menu;
    } cases[] = {
        {0,
         true,
         kIdTrayShowWindow,
         {item("显示窗口", kIdTrayShowWindow, true), item("缩小窗口", kIdTrayHideWindow, false),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
        {1,
         true,
         kIdTrayHideWindow,
         {item("显示窗口", kIdTrayShowWindow, false), item("缩小窗口", kIdTrayHideWindow, true),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
        {3,
         true,
         kIdTrayDisconnect,
         {item("显示窗口", kIdTrayShowWindow, false), item("缩小窗口", kIdTrayHideWindow, false),
          separator, item("断开连接", kIdTrayDisconnect, true)}},
        {2,
         true,
         0,  // the separator: no command, no default
         {item("显示窗口", kIdTrayShowWindow, false), item("缩小窗口", kIdTrayHideWindow, false),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
        {7,
         true,
         0,
         {item("显示窗口", kIdTrayShowWindow, false), item("缩小窗口", kIdTrayHideWindow, false),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
        {kIdTrayHideWindow,
         false,
         kIdTrayHideWindow,
         {item("显示窗口", kIdTrayShowWindow, false), item("缩小窗口", kIdTrayHideWindow, true),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
        {kIdTrayShowWindow,
         false,
         kIdTrayShowWindow,
         {item("显示窗口", kIdTrayShowWindow, true), item("缩小窗口", kIdTrayHideWindow, false),
          separator, item("断开连接", kIdTrayDisconnect, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << (c.byPosition ? " by position" : ""));
        EXPECT_TRUE(tray.SetDefaultCommand(c.item, c.byPosition));
        EXPECT_EQ(tray.DefaultCommand(), c.command);
        // Built afresh each time, so the placeholders never show.
        for (int round = 0; round < 2; ++round) {
            const std::unique_ptr<QMenu> menu = tray.BuildMenu();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(Items(*menu), c.menu);
        }
    }
}

TEST(TrayMenu, TheGeneralIconKeepsTheTemplateTexts)
{
    CSystemTray tray;
    tray.CreateTrayIcon(nullptr, 0, "", QIcon(), resources::kTrayMenu, false, "", "",
                        BalloonIcon::None, 0);
    const std::unique_ptr<QMenu> menu = tray.BuildMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"111", "222", "", "3333"}));
}

TEST(TrayMenu, DefaultCommandNeedsTheMenuTemplate)
{
    CTunrelTray tray;
    // Before the icon exists its menu is unknown: the item is kept, the answer is false.
    EXPECT_TRUE(tray.SetDefaultCommand(0, true));  // unchanged
    EXPECT_FALSE(tray.SetDefaultCommand(kIdTrayHideWindow, false));
    EXPECT_EQ(tray.DefaultCommand(), kIdTrayHideWindow);
    EXPECT_EQ(tray.BuildMenu(), nullptr);
    CreateClientIcon(tray);
    EXPECT_TRUE(tray.SetDefaultCommand(kIdTrayHideWindow, false));  // unchanged
    EXPECT_TRUE(tray.SetDefaultCommand(1, true));
    EXPECT_EQ(tray.DefaultCommand(), kIdTrayHideWindow);

    CTunrelTray other;
    other.CreateTrayIcon(nullptr, 0, "", QIcon(), 999, false, "", "", BalloonIcon::None, 0);
    EXPECT_FALSE(other.SetDefaultCommand(1, true));
    EXPECT_EQ(other.DefaultCommand(), 0);
    EXPECT_EQ(other.BuildMenu(), nullptr);
}

// Left clicks post the default command to the target: the first shows (no change while
// shown) and makes shrink the default; from then on each click hides or shows the window.
// A double click posts twice, once for its first press and once for itself.
TEST(TrayClicks, PostTheDefaultCommandToTheTarget)
{
    IconWithTarget icon;
    CTunrelTray& tray = icon.tray;
    Target& target = icon.target;

    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        int command;
        bool visibleAfter;
    } steps[] = {
        {QSystemTrayIcon::Trigger, kIdTrayShowWindow, true},
        {QSystemTrayIcon::Trigger, kIdTrayHideWindow, false},
        {QSystemTrayIcon::Trigger, kIdTrayShowWindow, true},
        {QSystemTrayIcon::Trigger, kIdTrayHideWindow, false},
        {QSystemTrayIcon::Trigger, kIdTrayShowWindow, true},       // a double click's press
        {QSystemTrayIcon::DoubleClick, kIdTrayHideWindow, false},  // and the double click
    };
    std::vector<int> expected;
    for (const auto& step : steps) {
        EXPECT_TRUE(tray.HandleActivation(step.reason));
        EXPECT_EQ(target.commands, expected) << "posted, not sent";
        expected.push_back(step.command);
        EXPECT_TRUE(test::ProcessUntil([&] { return target.commands.size() == expected.size(); }));
        EXPECT_EQ(target.commands, expected);
        EXPECT_EQ(target.isVisible(), step.visibleAfter);
    }
    // Clicks that mean nothing here.
    EXPECT_FALSE(tray.HandleActivation(QSystemTrayIcon::MiddleClick));
    EXPECT_FALSE(tray.HandleActivation(QSystemTrayIcon::Unknown));
    EXPECT_EQ(tray.OpenMenu(), nullptr);
}

TEST(TrayClicks, RightClickOpensTheMenuWhoseItemsPostTheirCommands)
{
    IconWithTarget icon;
    CTunrelTray& tray = icon.tray;
    Target& target = icon.target;

    const struct
    {
        int choose;
        bool visibleAfter;
        int defaultAfter;  // the command the next left click posts
    } cases[] = {
        {kIdTrayHideWindow, false, kIdTrayShowWindow},
        {kIdTrayShowWindow, true, kIdTrayHideWindow},
        {kIdTrayDisconnect, true, kIdTrayHideWindow},
    };
    std::vector<int> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choose);
        ASSERT_TRUE(tray.HandleActivation(QSystemTrayIcon::Context));
        QMenu* menu = tray.OpenMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> texts;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            texts.push_back(a->text().toStdString());
            if (a->data().toInt() == c.choose && !a->isSeparator()) chosen = a;
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"显示窗口", "缩小窗口", "", "断开连接"}));
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        menu->close();
        expected.push_back(c.choose);
        EXPECT_TRUE(test::ProcessUntil([&] { return target.commands.size() == expected.size(); }));
        EXPECT_EQ(target.commands, expected);
        EXPECT_EQ(target.isVisible(), c.visibleAfter);
        EXPECT_EQ(tray.DefaultCommand(), c.defaultAfter);
    }
}

TEST(TrayClicks, WithoutTargetOrMenuNothingIsPosted)
{
    CTunrelTray tray;
    CreateClientIcon(tray);
    for (auto reason :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context})
        EXPECT_FALSE(tray.HandleActivation(reason)) << reason;
    EXPECT_EQ(tray.OpenMenu(), nullptr);

    // A target that is gone counts as none.
    auto target = std::make_unique<Target>(tray);
    target->Create();
    tray.SetTargetWnd(target.get());
    target.reset();
    EXPECT_FALSE(tray.HandleActivation(QSystemTrayIcon::Trigger));

    // An icon whose menu template does not exist: the right click is ignored, and so is a
    // left click whose default is a position in that menu.
    CTunrelTray noMenu;
    noMenu.CreateTrayIcon(nullptr, 0, "", QIcon(), 999, false, "", "", BalloonIcon::None, 0);
    Target other(noMenu);
    other.Create();
    noMenu.SetTargetWnd(&other);
    EXPECT_FALSE(noMenu.HandleActivation(QSystemTrayIcon::Context));
    EXPECT_FALSE(noMenu.HandleActivation(QSystemTrayIcon::Trigger));
    // Posted messages arrive in order: once a later one is handled, nothing came before it.
    other.GetSafeHwnd().PostMessage(
        framework::kWmCommand,
        framework::MakeCommandParam(kIdTrayDisconnect, framework::Notification::Clicked));
    EXPECT_TRUE(test::ProcessUntil([&] { return !other.commands.empty(); }));
    EXPECT_EQ(other.commands, std::vector<int>{kIdTrayDisconnect});
}

}  // namespace
}  // namespace ombrix::windows
