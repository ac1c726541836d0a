/*
 * Builds dialogs from the resource templates and checks their controls, notification routing,
 * modal results, keyboard focus and accessible names. Create lays out the controls and is enough
 * for tests that look at or operate single widgets. DoModal also runs a nested event loop, which
 * returns only once the dialog has ended. Modal tests therefore hook the initialisation and mostly
 * queue their work there with a zero timer, so that it runs inside that loop and ends the dialog
 * itself. Controls are addressed by template id throughout, so the checks hold whichever widget
 * currently stands behind an id.
 */
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "gui/framework/control_factory.h"
#include "gui/framework/dialog.h"
#include "gui/framework/list_box_widget.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace ombrix::framework {
namespace {

// Makes the handler-mapping calls callable from a test body and turns the initialisation override
// into a replaceable function, so one class serves every test here.
class Dialog : public CDialog
{
public:
    using CDialog::CDialog;
    using CDialog::MapClicked;
    using CDialog::MapCommand;
    using CDialog::MapMessage;
    // Runs inside Create or DoModal, so it has to be set before either is called; left empty, it
    // is skipped.
    std::function<void()> onInit;
    bool onInitResult = true;  // false: the window placed the focus itself

protected:
    bool OnInitDialog() override
    {
        if (onInit) onInit();
        // Read after onInit has run, so the hook can still change the result of the very call it
        // is in.
        return onInitResult;
    }
};

QRect Rect(int x, int y, int w, int h)
{
    // Position and size, not two corners: Rect(77, 112, 180, 29) covers x 77 to 256 and y 112 to
    // 140.
    return QRect(x, y, w, h);
}

TEST(Dialog, BuildsTheControlsOfItsTemplate)
{
    Dialog login(resources::LoginDialogTemplate());
    ASSERT_TRUE(login.Create());
    EXPECT_EQ(login.size(), QSize(353, 241));
    EXPECT_TRUE(login.windowFlags() & Qt::FramelessWindowHint);
    const struct
    {
        int id;
        QRect rect;
    } cases[] = {{resources::kIdcEditUsername, Rect(77, 112, 180, 29)},
                 {resources::kIdcEditPassword, Rect(77, 153, 180, 27)},
                 {resources::kIdcCheckRemember, Rect(78, 197, 12, 13)},
                 {resources::kIdcStaticLoginStatus, Rect(5, 224, 337, 13)},
                 {resources::kIdcButtonLogin, Rect(182, 29, 135, 39)},
                 {resources::kIdcButtonClose, Rect(177, 0, 24, 23)}};
    for (const auto& c : cases) {
        QWidget* w = login.GetDlgItem(c.id);
        // The assertion ends the test on a missing control, because the next check dereferences
        // the pointer.
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->geometry(), c.rect) << c.id;
        // The id is also read back from the widget, so the lookup is checked in both directions.
        EXPECT_EQ(ControlId(w), c.id);
    }
    EXPECT_EQ(login.GetDlgItemAs<QLineEdit>(resources::kIdcEditPassword)->echoMode(),
              QLineEdit::Password);
    EXPECT_EQ(login.GetDlgItemAs<QLineEdit>(resources::kIdcEditUsername)->echoMode(),
              QLineEdit::Normal);
    // GetDlgItemAs is asked for a concrete widget class here, so these lines check the kind of
    // control built, not just its presence.
    EXPECT_NE(login.GetDlgItemAs<QCheckBox>(resources::kIdcCheckRemember), nullptr);
    EXPECT_NE(login.GetDlgItemAs<QLabel>(resources::kIdcStaticLoginStatus), nullptr);
    // An id the template does not have yields null, which callers can test for.
    EXPECT_EQ(login.GetDlgItem(9999), nullptr);

    Dialog main(resources::MainDialogTemplate());
    main.Create();
    EXPECT_EQ(main.size(), QSize(783, 619));
    auto* connect = main.GetDlgItemAs<QPushButton>(resources::kIdcButtonConnect);
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->isDefault());
    QWidget* disconnect = main.GetDlgItem(resources::kIdcButtonDisconn);
    // isHidden looks at the control's own state. isVisible would also be false for every child of
    // a window that is not on screen, so it could not tell this button from the others.
    EXPECT_TRUE(disconnect->isHidden());
    EXPECT_FALSE(disconnect->isEnabled());
    auto* lines = main.GetDlgItemAs<QComboBox>(resources::kIdcComboLines);
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->isEditable());
    // The template's height is the drop-down's extent; the closed box keeps its own height.
    EXPECT_EQ(lines->geometry().topLeft(), QPoint(335, 176));
    EXPECT_EQ(lines->width(), 190);
    EXPECT_LT(lines->height(), 107);
    // The hint wins when it is smaller: a hint of 25 gives a box 25 high. A hint of 107 or more
    // would be cut to 107 and then fail the strict comparison above.
    EXPECT_EQ(lines->height(), std::min(107, lines->sizeHint().height()));
    EXPECT_NE(main.GetDlgItemAs<QTreeWidget>(resources::kIdcListServers), nullptr);
    EXPECT_NE(main.GetDlgItemAs<QProgressBar>(resources::kIdcProgressStartup), nullptr);
    EXPECT_EQ(main.GetDlgItem(resources::kNoControlId)->geometry(), Rect(95, 159, 117, 13));

    Dialog games(resources::GameListDialogTemplate());
    games.Create();
    auto* list = games.GetDlgItemAs<ListBoxWidget>(resources::kIdcListGames);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isSortingEnabled());

    Dialog about(resources::AboutDialogTemplate());
    about.Create();
    EXPECT_FALSE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("OMBRIX"));
    EXPECT_EQ(about.GetDlgItemText(kIdOk), "OK");
}

TEST(Dialog, RoutesNotificationsToItsHandlers)
{
    Dialog games(resources::GameListDialogTemplate());
    Dialog login(resources::LoginDialogTemplate());
    int clicked = 0, edited = 0, picked = 0, command = 0;
    // Handlers are mapped before the controls exist. The mapping is by id, so it may be made
    // before Create, as here, or after it, as in the subclass test.
    login.MapClicked(resources::kIdcButtonLogin, [&] { ++clicked; });
    login.MapCommand(resources::kIdcEditUsername, Notification::EditChanged, [&] { ++edited; });
    games.MapCommand(resources::kIdcListGames, Notification::SelectionChanged, [&] { ++picked; });
    games.MapClicked(resources::kIdcButtonGclose, [&] { ++command; });
    login.Create();
    games.Create();

    login.GetDlgItemAs<QPushButton>(resources::kIdcButtonLogin)->click();
    EXPECT_EQ(clicked, 1);
    // Setting an edit's text from the program does notify, once per call, unlike the list's
    // current row further down.
    login.SetDlgItemText(resources::kIdcEditUsername, "玩家");
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(login.GetDlgItemText(resources::kIdcEditUsername), "玩家");

    auto* list = games.GetDlgItemAs<ListBoxWidget>(resources::kIdcListGames);
    list->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list->setCurrentRow(0);  // the program's own change: no notification
    EXPECT_EQ(picked, 0);
    // Down moves from row 0 to row 1, and that single move must give exactly one notification.
    test::Key(list, Qt::Key_Down);  // the user's change
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(list->currentRow(), 1);

    // The same table serves command messages.
    games.SendMessage(kWmCommand,
                      MakeCommandParam(resources::kIdcButtonGclose, Notification::Clicked));
    // The handler ran from the packed id and notification alone; the button itself was never
    // pressed.
    EXPECT_EQ(command, 1);
    // A message without a handler answers 0, so a sender cannot tell it from a handler that
    // returns 0.
    EXPECT_EQ(games.SendMessage(kWmUser + 7, 1, 2), 0);
    // A mapping added to a window that already exists applies to the next message: 1 + 2 comes
    // back as 3.
    games.MapMessage(kWmUser + 7, [](std::uintptr_t w, std::intptr_t l) {
        return static_cast<std::intptr_t>(w) + l;
    });
    EXPECT_EQ(games.SendMessage(kWmUser + 7, 1, 2), 3);
}

TEST(Dialog, RunsModallyWithTheEndResult)
{
    Dialog login(resources::LoginDialogTemplate());
    login.MapClicked(resources::kIdcButtonLogin, [&] { login.EndDialog(kIdOk); });
    login.onInit = [&] {
        // The zero timer fires once the modal loop runs, so the click ends a dialog that is really
        // running. With the dialog as context object, the call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, &login, [&] {
            login.GetDlgItemAs<QPushButton>(resources::kIdcButtonLogin)->click();
        });
    };
    EXPECT_EQ(login.DoModal(), kIdOk);
    EXPECT_FALSE(login.isVisible());

    Dialog closed(resources::LoginDialogTemplate());
    // Closing the window without any button counts as cancelling.
    closed.onInit = [&] { QTimer::singleShot(0, &closed, [&] { closed.close(); }); };
    EXPECT_EQ(closed.DoModal(), kIdCancel);

    Dialog early(resources::LoginDialogTemplate());
    // Ending during initialisation comes before the modal loop. The result has to be kept and
    // DoModal has to return without waiting, since no later event would end this dialog.
    early.onInit = [&] { early.EndDialog(42); };
    EXPECT_EQ(early.DoModal(), 42);

    // A plain dialog keeps the standard keys: Escape cancels, Return presses the default button.
    Dialog escape(resources::AboutDialogTemplate());
    escape.onInit = [&] {
        QTimer::singleShot(0, &escape, [&] { test::Key(&escape, Qt::Key_Escape); });
    };
    EXPECT_EQ(escape.DoModal(), kIdCancel);
    Dialog enter(resources::AboutDialogTemplate());
    enter.onInit = [&] {
        // Return goes to the OK button itself, while Escape above goes to the dialog window.
        QTimer::singleShot(0, &enter, [&] { test::Key(enter.GetDlgItem(kIdOk), Qt::Key_Return); });
    };
    EXPECT_EQ(enter.DoModal(), kIdOk);
}

// A modal run blocks the dialog's parent window only; the program's other windows (the
// notification-area icon is one) keep taking clicks. The clicks go through the window system's
// input path, where Qt applies modality.
TEST(Dialog, ModalRunBlocksItsParentOnly)
{
    struct Case
    {
        const char* name;
        bool parented;  // the dialog's parent is `owner`
        bool clickOwner;
        // What `target` receives during the modal run: 1 if the click gets through, 0 if modality
        // blocks it.
        int wantedClicks;
    };
    const Case cases[] = {
        {"without a parent, another window", false, false, 1},
        {"without a parent, the would-be owner", false, true, 1},
        {"with a parent, the parent", true, true, 0},
        {"with a parent, another window", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton owner(QStringLiteral("owner"));
        QPushButton other(QStringLiteral("other"));
        for (QPushButton* window : {&owner, &other}) {
            // The two windows are 40 high at y 20 and y 200, so they do not overlap each other.
            window->setGeometry(20, window == &owner ? 20 : 200, 120, 40);
            window->show();
        }
        int clicks = 0;
        QPushButton* target = c.clickOwner ? &owner : &other;
        QObject::connect(target, &QPushButton::clicked, [&] { ++clicks; });

        // The dialog is declared after its possible parent and so is destroyed first. In the other
        // order the parent would delete a child that lives on the stack.
        Dialog dialog(resources::AboutDialogTemplate(), c.parented ? &owner : nullptr);
        dialog.onInit = [&] {
            QTimer::singleShot(0, &dialog, [&] {
                // The click has to come before EndDialog: once the modal run is over nothing is
                // blocked, and the parented case would prove nothing.
                QTest::mouseClick(target->windowHandle(), Qt::LeftButton, {},
                                  target->rect().center());
                dialog.EndDialog(kIdOk);
            });
        };
        EXPECT_EQ(dialog.DoModal(), kIdOk);
        EXPECT_EQ(clicks, c.wantedClicks);
    }
}

TEST(Dialog, SubclassKeepsThePlaceOfTheControl)
{
    Dialog login(resources::LoginDialogTemplate());
    login.Create();
    int clicked = 0;
    // Mapped while the original button is in place; the click further down comes from its
    // replacement and must still arrive here.
    login.MapClicked(resources::kIdcButtonLogin, [&] { ++clicked; });
    login.SetDlgItemText(resources::kIdcButtonLogin, "登录");
    // A QPointer turns null when its widget is destroyed, so the check below shows that the old
    // button is gone by the time SubclassDlgItem returns, not at some later event.
    QPointer<QWidget> old = login.GetDlgItem(resources::kIdcButtonLogin);
    // Becomes a child of `login` but lives on the stack, so it must be declared after it.
    // Destroyed first, it leaves its parent's child list; the other way round the dialog would
    // delete it.
    QPushButton replacement;
    ASSERT_TRUE(login.SubclassDlgItem(resources::kIdcButtonLogin, &replacement));
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(login.GetDlgItem(resources::kIdcButtonLogin), &replacement);
    EXPECT_EQ(replacement.geometry(), Rect(182, 29, 135, 39));
    EXPECT_EQ(replacement.text(), QStringLiteral("登录"));
    EXPECT_EQ(replacement.parentWidget(), &login);
    replacement.click();
    EXPECT_EQ(clicked, 1);
    // Passing the widget that already holds the id is accepted; an id without a control is
    // refused.
    EXPECT_TRUE(login.SubclassDlgItem(resources::kIdcButtonLogin, &replacement));
    EXPECT_FALSE(login.SubclassDlgItem(4242, &replacement));
}

// Left to the framework, the keyboard starts at the first control of the template that takes
// it, the drawn title bar's buttons passed over; the window comes up active, so typing without
// a click lands there.
TEST(Dialog, KeyboardStartsAtTheFirstControlOfTheTemplate)
{
    struct Case
    {
        const resources::DialogTemplate& dialog;
        int first;
        const char* typed;  // nullptr: not a text field
    };
    const Case cases[] = {
        {resources::LoginDialogTemplate(), resources::kIdcEditUsername, "demo"},
        {resources::GameListDialogTemplate(), resources::kIdcEditSearch, "wow"},
        {resources::ServerListDialogTemplate(), resources::kIdcListServers, nullptr},
        {resources::MainDialogTemplate(), resources::kIdcButtonConnect, nullptr},
        {resources::AboutDialogTemplate(), kIdOk, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog.id);
        Dialog dialog(c.dialog);
        // Filled in while the dialog is still active, because ending the dialog moves the
        // application's focus elsewhere.
        QWidget* focused = nullptr;
        dialog.onInit = [&] {
            QTimer::singleShot(0, &dialog, [&] {
                // The window system activates the window on its own time.
                test::ProcessUntil([&] { return QApplication::activeWindow() == &dialog; },
                                   std::chrono::seconds(10));
                focused = QApplication::focusWidget();
                // The keys go to whatever widget has the focus, not to the expected control, so
                // the text ends up in `first` only if the focus was right.
                if (c.typed && focused) QTest::keyClicks(focused, QString::fromUtf8(c.typed));
                dialog.EndDialog(kIdOk);
            });
        };
        dialog.DoModal();
        // The controls outlive the modal run: they can still be looked up and read after DoModal
        // has returned.
        EXPECT_EQ(focused, dialog.GetDlgItem(c.first));
        if (c.typed) {
            EXPECT_EQ(dialog.GetDlgItemText(c.first), c.typed);
        }
    }
}

// A window whose initialisation places the focus itself keeps it there.
TEST(Dialog, FocusPlacedByTheWindowStays)
{
    Dialog dialog(resources::LoginDialogTemplate());
    QWidget* focused = nullptr;
    dialog.onInit = [&] {
        // The window is not active yet, so Qt only remembers this choice and gives the edit the
        // real focus on activation.
        dialog.GetDlgItem(resources::kIdcEditPassword)->setFocus();
        // Has to be set before the hook returns, since OnInitDialog hands back the value at that
        // moment; true would let the framework choose the first control.
        dialog.onInitResult = false;
        QTimer::singleShot(0, &dialog, [&] {
            test::ProcessUntil([&] { return QApplication::activeWindow() == &dialog; },
                               std::chrono::seconds(10));
            focused = QApplication::focusWidget();
            dialog.EndDialog(kIdOk);
        });
    };
    dialog.DoModal();
    EXPECT_EQ(focused, dialog.GetDlgItem(resources::kIdcEditPassword));
}

// What a screen reader reads for a control: Qt's accessibility interface of the widget.
QString AccessibleName(QWidget* control)
{
    // Qt keeps ownership of the interface, so it is not deleted here. A null control or one
    // without an interface gives an empty name, which fails the checks below.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Skinned windows show pictures, not captions: every control a user can reach has a name.
TEST(Dialog, EveryControlOfTheSkinnedWindowsHasAnAccessibleName)
{
    using resources::ControlKind;
    for (const resources::DialogTemplate* t :
         {&resources::LoginDialogTemplate(), &resources::MainDialogTemplate(),
          &resources::ServerListDialogTemplate(), &resources::GameListDialogTemplate(),
          &resources::AboutDialogTemplate()}) {
        SCOPED_TRACE(t->id);
        Dialog dialog(*t);
        dialog.Create();
        for (const resources::ControlTemplate& c : t->controls) {
            // Labels and group boxes take no input, so they are exempt from needing a name.
            if (c.kind == ControlKind::Static || c.kind == ControlKind::GroupBox) continue;
            SCOPED_TRACE(c.id);
            // A link is given a caption before it is checked, so for links this loop covers only
            // the state after the text is set.
            if (c.kind == ControlKind::Link) dialog.SetDlgItemText(c.id, "珀汐网络");
            EXPECT_FALSE(AccessibleName(dialog.GetDlgItem(c.id)).isEmpty());
        }
    }
    struct Case
    {
        const resources::DialogTemplate& dialog;
        int control;
        const char* name;
    };
    const Case cases[] = {
        {resources::LoginDialogTemplate(), resources::kIdcEditUsername, "用户名"},
        {resources::LoginDialogTemplate(), resources::kIdcEditPassword, "密码"},
        {resources::LoginDialogTemplate(), resources::kIdcButtonLogin, "登录"},
        {resources::LoginDialogTemplate(), resources::kIdcButtonClose, "关闭"},
        {resources::LoginDialogTemplate(), resources::kIdcButtonMinize, "最小化"},
        {resources::LoginDialogTemplate(), resources::kIdcHome, "官方网站"},
        {resources::MainDialogTemplate(), resources::kIdcButtonConnect, "开始加速"},
        {resources::MainDialogTemplate(), resources::kIdcButtonBack, "联系我们"},
        {resources::ServerListDialogTemplate(), resources::kIdcButton1, "关闭"},
        {resources::ServerListDialogTemplate(), resources::kIdcButtonFlush, "刷新测速"},
        {resources::GameListDialogTemplate(), resources::kIdcEditSearch, "搜索游戏"},
    };
    // The loop above only asks that a name is not empty; here the exact wording counts, so a
    // renamed control needs its row changed too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(c.dialog);
        dialog.Create();
        EXPECT_EQ(AccessibleName(dialog.GetDlgItem(c.control)), QString::fromUtf8(c.name));
    }
}

// A control that takes another's place (a skinned button) keeps its name.
TEST(Dialog, SubclassKeepsTheAccessibleName)
{
    Dialog login(resources::LoginDialogTemplate());
    login.Create();
    QPushButton replacement;
    // The replacement has no text of its own, so the name expected below can only have come from
    // the control it replaces.
    ASSERT_TRUE(login.SubclassDlgItem(resources::kIdcButtonClose, &replacement));
    EXPECT_EQ(AccessibleName(&replacement), QStringLiteral("关闭"));
}

}  // namespace
}  // namespace ombrix::framework
