// The login window's log-in command against a running ombrix-server: its checks before
// anything is sent, the failed checks' boxes and messages, success and the saved account, a
// window that stays live while the service holds its reply, and the catalogue's status texts.

#include "login_dialog_fixture.h"
#include "support/login_result_fields.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

TEST_F(LoginWindow, EmptyUserNameOrPasswordSendsNothingAndMovesTheFocus)
{
    // A service that counts what reaches it.
    test::LocalHttpServer counter;
    int requests = 0;
    counter.server().Post("/newip/Checktheuseridentity.asp",
                          [&](const httplib::Request&, httplib::Response& r) {
                              ++requests;
                              r.set_content("0000100", "text/plain");
                          });
    ASSERT_TRUE(counter.Start());
    UseService(counter.Url("/newip/"));

    struct Case
    {
        const char* user;
        const char* password;
        const char* box;
        int focus;
    };
    const Case cases[] = {
        {"", "demo123", "请输入用户名", resources::kIdcEditUsername},
        {"", "", "请输入用户名", resources::kIdcEditUsername},
        {"demo", "", "请输入密码", resources::kIdcEditPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        CLoginDlg dialog(state, options);
        int focus = 0;
        EXPECT_EQ(Run(dialog,
                      [&](CLoginDlg& d) {
                          Type(d, c.user, c.password);
                          LogIn(d);
                          focus = d.focusWidget() == d.GetDlgItem(c.focus) ? c.focus : -1;
                      }),
                  kResultLeftOpen);
        // The catalogue's own box about this service (it has no server list) may come too.
        std::vector<ShownBox> warnings;
        for (const ShownBox& box : boxes)
            if (box.icon == common::MessageIcon::Warning) warnings.push_back(box);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text, c.box);
        EXPECT_EQ(warnings[0].caption, "珀汐");
        EXPECT_EQ(focus, c.focus);
    }
    EXPECT_EQ(requests, 0);
}

TEST_F(LoginWindow, FailedChecksShowTheirBoxThenTheirMessageAndStayOpen)
{
    test::LocalHttpServer gone;
    ASSERT_TRUE(gone.Start());
    const std::string goneBase = gone.Url("/newip/");
    gone.Stop();

    struct Case
    {
        const char* name;
        std::string base;
        const char* user;
        const char* password;
        const char* box;
        const char* status;
    };
    const Case cases[] = {
        {"wrong password", base_, "demo", "wrong", "用户名或密码错误", "用户名或密码错误"},
        {"disabled account", base_, "locked", "locked123", "请重新登录用户名和密码",
         "请重新登录用户名和密码"},
        {"service down", goneBase, "demo", "demo123", "无法连接验证服务器.\n",
         "欢迎使用珀汐网络加速器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseService(c.base);
        boxes.clear();
        CLoginDlg dialog(state, options);
        std::string status;
        const int result = Run(dialog, [&](CLoginDlg& d) {
            // The catalogue's first text comes from its worker; let it settle first.
            test::ProcessUntil([&] { return !Status(d).empty(); });
            Type(d, c.user, c.password);
            LogIn(d);
            status = Status(d);
        });
        EXPECT_EQ(result, kResultLeftOpen);
        // The catalogue's own boxes (no icon) may come in between when the service is down.
        std::vector<ShownBox> errors;
        for (const ShownBox& box : boxes)
            if (box.icon == common::MessageIcon::Error) errors.push_back(box);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.box);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(LoginWindow, SuccessEndsWithOkAndSavesTheAccountOnlyWhenRemembered)
{
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        CLoginDlg dialog(state, options);
        const int result = Run(dialog, [&](CLoginDlg& d) {
            Type(d, "demo", "demo123");
            d.GetDlgItemAs<QCheckBox>(resources::kIdcCheckRemember)->setChecked(remember);
            LogIn(d);
        });
        ASSERT_EQ(result, framework::kIdOk);
        // The password as typed, saved or not.
        EXPECT_EQ(test::FieldsOf(dialog.Result()),
                  test::LoginFields("demo", "demo123", "2099-12-31", "88.00元", "游戏加速包", 19, 1,
                                    0, 0));
        const auto saved = Saved();
        EXPECT_EQ(saved.first, remember ? "demo" : "");
        EXPECT_EQ(saved.second, remember ? "demo123" : "");
    }
    EXPECT_TRUE(boxes.empty());
}

// The account check runs off the window's thread: while the service holds its reply the
// window's timers fire and it paints; a second press sends nothing; the reply then ends the
// login as before.
TEST_F(LoginWindow, WindowStaysLiveWhileTheServiceHoldsItsReply)
{
    test::LocalHttpServer holding;
    Gate reply;
    std::atomic<int> requests{0};
    holding.server().Post("/newip/Checktheuseridentity.asp",
                          [&](const httplib::Request&, httplib::Response& r) {
                              ++requests;
                              // Should the press hold the window's thread, the reply comes
                              // after a while, so that the test fails rather than hangs.
                              reply.WaitAtMost(std::chrono::seconds(30));
                              r.set_content(
                                  "0000000"
                                  "2099-12-31#Y88.00#0#19#1#G#",
                                  "text/plain");
                          });
    ASSERT_TRUE(holding.Start());
    UseService(holding.Url("/newip/"));

    CLoginDlg dialog(state, options);
    int ticks = 0;
    int paints = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    const int result = Run(dialog, [&](CLoginDlg& d) {
        test::PaintCounter counter(&d, paints);
        Type(d, "demo", "demo123");
        ticking.start(10);
        d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonLogin)->click();
        EXPECT_TRUE(d.Checking());
        EXPECT_EQ(Status(d), common::kLoggingInStatus);
        const int ticksBefore = ticks;
        const int paintsBefore = paints;
        d.update();
        EXPECT_TRUE(test::ProcessUntil([&] { return ticks > ticksBefore + 2; }));
        EXPECT_TRUE(test::ProcessUntil([&] { return paints > paintsBefore; }));
        EXPECT_TRUE(d.Checking());
        d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonLogin)->click();  // ignored
        reply.Open();
        EXPECT_TRUE(test::ProcessUntil([&] { return !d.Checking(); }));
    });
    reply.Open();
    EXPECT_EQ(result, framework::kIdOk);
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(dialog.Result().balance, "88.00元");
}

TEST_F(LoginWindow, NetworkCheckMessageChangesOnlyTheStatusLine)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "before the login" : "after a failed login");
        std::filesystem::remove(options.catalogue.cacheFile);
        Gate local;
        options.catalogue.probe = [&local](const std::vector<std::string>& hosts) {
            local.Wait();
            return std::vector<int>(hosts.size(), 20);
        };
        CLoginDlg dialog(state, options);
        std::vector<std::string> statuses;
        const auto waitForDone = [&](CLoginDlg& d) {
            local.Open();
            test::ProcessUntil([&] { return Status(d) == "网络检测完成，请登录"; });
            statuses.push_back(Status(d));
        };
        const int result = Run(dialog, [&](CLoginDlg& d) {
            test::ProcessUntil([&] { return !Status(d).empty(); });
            statuses.push_back(Status(d));  // the worker's first-run text
            if (before) waitForDone(d);
            Type(d, "demo", "wrong");
            LogIn(d);
            statuses.push_back(Status(d));
            if (!before) waitForDone(d);
            Type(d, "demo", "demo123");
            LogIn(d);
        });
        EXPECT_EQ(result, framework::kIdOk);
        const std::vector<std::string> expected =
            before ? std::vector<std::string>{"正在进行第一次运行网络检测...",
                                              "网络检测完成，请登录", "用户名或密码错误"}
                   : std::vector<std::string>{"正在进行第一次运行网络检测...", "用户名或密码错误",
                                              "网络检测完成，请登录"};
        EXPECT_EQ(statuses, expected);
        JoinWorkers();
    }
}

}  // namespace
}  // namespace ombrix::windows
