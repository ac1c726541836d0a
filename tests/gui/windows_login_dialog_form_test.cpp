// The login window's form: the saved account at the start, the remember box and its label
// area on the shipped skin, closing, and the links to the service's pages.

#include "login_dialog_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

// The account is written to the store before the window is built, and the fields are read back
// while the window runs. The second case separates the two halves: a name saved with an empty
// password still fills the name field, but leaves the box unticked.
TEST_F(LoginWindow, SavedAccountFillsTheWindowAtStart)
{
    struct Case
    {
        const char* user;
        const char* password;
        bool ticked;
    };
    const Case cases[] = {{"demo", "demo123", true}, {"demo", "", false}, {"", "", false}};
    for (const Case& c : cases) {
        // The std::string around the slash makes this a string concatenation; two plain char
        // pointers cannot be added.
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        const account::CAccountStore store;
        ASSERT_TRUE(store.Save(c.user, c.password));
        CLoginDlg dialog(state, options);
        std::string user, password;
        bool ticked = false;
        Run(dialog, [&](CLoginDlg& d) {
            user = d.GetDlgItemText(resources::kIdcEditUsername);
            password = d.GetDlgItemText(resources::kIdcEditPassword);
            ticked = Ticked(d);
        });
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(ticked, c.ticked);
    }
}

TEST_F(LoginWindow, RememberLabelAreaTogglesTheBox)
{
    struct Case
    {
        const char* name;
        const char* skinValue;  // nullptr: a skin without the key
        QPoint inside;
        QPoint outside;
    };
    // Each inside point must toggle the box and each outside point must not. The skin value reads
    // as left, top, right, bottom: (100, 200) lies within 94..145 and 195..211. Its outside point,
    // (220, 145), is inside the default area, so the skin's area has to replace the default, not
    // extend it. The last case swaps the two points, because two numbers instead of four leave the
    // default in force.
    const Case cases[] = {
        {"default area", nullptr, QPoint(220, 145), QPoint(240, 145)},
        {"default area, corners", nullptr, QPoint(208, 153), QPoint(207, 140)},
        {"skin value", "94,195,145,211", QPoint(100, 200), QPoint(220, 145)},
        {"unreadable value keeps the default", "94,195", QPoint(220, 145), QPoint(100, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = "[login_win]\r\n";
        if (c.skinValue) ini += std::string("remember_label=") + c.skinValue + "\r\n";
        app.Write("setting.ini", ini);
        CLoginDlg dialog(state, options);
        std::vector<bool> seen;
        Run(dialog, [&](CLoginDlg& d) {
            seen.push_back(Ticked(d));
            test::Press(&d, c.inside);
            test::Release(&d, c.inside);
            seen.push_back(Ticked(d));
            test::Press(&d, c.outside);
            test::Release(&d, c.outside);
            seen.push_back(Ticked(d));
        });
        // The readings are at the start, after the inside click and after the outside click. As
        // the box is already ticked by then, an outside click that toggled it would show as a
        // final false.
        EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    }
}

TEST_F(LoginWindow, ShippedSkinPutsTheAreaOnTheDrawnLabel)
{
    std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/data/setting.ini", std::ios::binary);
    app.Write("setting.ini", std::string(std::istreambuf_iterator<char>(in), {}));
    CLoginDlg dialog(state, options);
    QRect area;
    QRect box;
    Run(dialog, [&](CLoginDlg& d) {
        area = d.RememberLabelArea();
        box = d.GetDlgItem(resources::kIdcCheckRemember)->geometry();
    });
    // Just right of the box, on its line.
    EXPECT_GT(area.left(), box.right());
    // QRect::right() is the last column inside the box, so a label area touching the box gives a
    // difference of 1; gaps of 1 to 9 pass.
    EXPECT_LT(area.left() - box.right(), 10);
    EXPECT_LE(area.top(), box.top());
    EXPECT_GE(area.bottom(), box.bottom());
}

// A cancel result alone could come from either action, so visibility is noted between the key and
// the click to show that Escape did not end the dialog.
TEST_F(LoginWindow, CloseButtonCancelsAndEscapeDoesNot)
{
    CLoginDlg dialog(state, options);
    bool stillOpenAfterEscape = false;
    const int result = Run(dialog, [&](CLoginDlg& d) {
        test::Key(d.GetDlgItem(resources::kIdcEditUsername), Qt::Key_Escape);
        stillOpenAfterEscape = d.isVisible();
        Click(d, resources::kIdcButtonClose);
    });
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(result, framework::kIdCancel);
    EXPECT_EQ(dialog.Result().userName, "");
}

// The four links open their pages through xdg-open, one argument each, and the window stays.
// Addresses that are no web pages (from a hostile or broken service) start nothing at all.
TEST_F(LoginWindow, LinksOpenTheirPagesInTheBrowser)
{
    struct Case
    {
        const char* name;
        const char* pages[4];  // register, password help, home, recharge
        // Argument count, a bar, then the address. The entries stand in sorted order, not click
        // order: the register page is clicked first but listed third.
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"web pages",
         {"http://127.0.0.1:9/hyzx.asp?a=1&b=2", "http://127.0.0.1:9/help", "http://127.0.0.1:9/",
          "http://127.0.0.1:9/login2.asp"},
         {"1|http://127.0.0.1:9/", "1|http://127.0.0.1:9/help",
          "1|http://127.0.0.1:9/hyzx.asp?a=1&b=2", "1|http://127.0.0.1:9/login2.asp"}},
        {"other schemes",
         {"file:///etc/passwd", "mailto:help@ombrix.example", "ombrix-handler://run",
          "https://127.0.0.1:9/login2.asp"},
         {"1|https://127.0.0.1:9/login2.asp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so pages opened in one case do not count in the next.
        const test::FakeBrowser browser;
        service::BuildSettings s = service::DefaultBuildSettings();
        s.serviceBase = base_;
        s.registerPage = c.pages[0];
        s.passwordHelpPage = c.pages[1];
        s.homePage = c.pages[2];
        s.rechargePage = c.pages[3];
        service::ApplyBuildSettings(s);

        CLoginDlg dialog(state, options);
        const int result = Run(dialog, [&](CLoginDlg& d) {
            // Same order as the pages array, so each click belongs to the address at its index.
            for (int id : {resources::kIdcButtonRegist, resources::kIdcButtonFindPassword,
                           resources::kIdcHome, resources::kIdcCzOnline})
                Click(d, id);
        });
        EXPECT_EQ(result, kResultLeftOpen);
        // A refused address starts no program at all, so the count of starts is final.
        EXPECT_EQ(browser.WaitForOpened(c.opened.size()), c.opened);
    }
}

}  // namespace
}  // namespace ombrix::windows
