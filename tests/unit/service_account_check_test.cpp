/*
 * Checks the account login against an HTTP server inside the test process. A test sets the reply,
 * status and redirect target, runs CAccountCheck::Check, and then looks at the returned Status,
 * the message, the posted form and the login result. The reply must be set before Check, because
 * the handler reads it while the request is being served. Settings that the whole process shares
 * are pointed at this server and at a temporary folder for each test.
 */
#include "core/service/account_check.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/service/build_settings.h"
#include "core/text/text_codec.h"
#include "support/local_http_server.h"
#include "support/login_result_fields.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ombrix::service {
namespace {

// A service whose account page answers with a fixed body, and records the form it got.
class AccountCheckTest : public ::testing::Test
{
protected:
    // The application folder becomes the temporary one, so the setting.ini that a test writes
    // there supplies the "ver" field. The handler is registered before the server starts to take
    // requests.
    void SetUp() override
    {
        common::SetAppFolder(dir.folder());
        server.server().Post("/newip/Checktheuseridentity.asp",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 // The handler runs on the server's threads, so the lock keeps two
                                 // requests from writing the recorded form together.
                                 std::lock_guard lock(mutex);
                                 lastForm = req.body;
                                 res.status = status;
                                 if (!location.empty()) res.set_header("Location", location);
                                 res.set_content(reply, "text/plain");
                             });
        ASSERT_TRUE(server.Start());
        UseServiceBase(server.Url("/newip/"));
    }
    static void UseServiceBase(const std::string& base)
    {
        // Starts from the defaults, so only the service address differs from an ordinary run.
        BuildSettings settings = DefaultBuildSettings();
        settings.serviceBase = base;
        ApplyBuildSettings(settings);
    }

    // Declared first and so destroyed last, after the server and the folder are gone.
    test::ScopedProcessSettings settings_;
    test::TempDir dir;
    test::LocalHttpServer server;
    std::mutex mutex;
    std::string reply;
    int status = 200;
    std::string location;
    std::string lastForm;
};

TEST_F(AccountCheckTest, AcceptedAccountFillsTheResults)
{
    // Seven zeros lead the reply, and the date follows without a separator: "0000000" then
    // "2099-12-31". The other fields end in "#". The package name is sent in the code page and
    // must come out as UTF-8, and "Y88.00" is shown as "88.00元".
    reply = "00000002099-12-31#Y88.00#1#19#1#" + platform::Utf8ToAnsi("游戏加速包") + "#";
    dir.Write("setting.ini", "[Information]\nversion=5.5.0.1\n");
    CAccountCheck check;
    EXPECT_EQ(check.Message(), common::kWelcomeText);
    ASSERT_TRUE(check.Check("demo", "p&w=d").ok());
    EXPECT_EQ(check.Message(), "欢迎登陆");
    // Unescaped, the password "p&w=d" would be read as the password "p" and another field w; hence
    // %26 and %3D.
    EXPECT_EQ(lastForm, "userId=demo&userPasswd=p%26w%3Dd&ver=5.5.0.1");

    EXPECT_EQ(
        test::FieldsOf(check.ToLoginResult("demo", "p&w=d")),
        test::LoginFields("demo", "p&w=d", "2099-12-31", "88.00元", "游戏加速包", 19, 1, 1, 0));
}

TEST_F(AccountCheckTest, FormBodyIsWrittenOutByHand)
{
    // Only has to count as accepted; this test does not look at its fields.
    reply = "0000000x#Yb#0#3#2#S#";
    dir.Write("setting.ini", "[Information]\nversion=5.5.0.1\n");
    CAccountCheck check;
    ASSERT_TRUE(check.Check("玩家", "密码 p&w").ok());
    // UTF-8 bytes, percent-encoded with capital digits; a blank is "+".
    EXPECT_EQ(lastForm,
              "userId=%E7%8E%A9%E5%AE%B6&userPasswd=%E5%AF%86%E7%A0%81+p%26w&ver=5.5.0.1");
}

TEST_F(AccountCheckTest, VersionIsSentWithItsFirst31CharactersOnly)
{
    reply = "0000000x#Yb#0#3#2#S#";
    // Of the 40 digits 31 are sent, and the login still succeeds: a version that is too long is
    // cut, not refused.
    dir.Write("setting.ini", "[Information]\nversion=" + std::string(40, '7') + "\n");
    CAccountCheck check;
    ASSERT_TRUE(check.Check("u", "p").ok());
    EXPECT_EQ(lastForm, "userId=u&userPasswd=p&ver=" + std::string(31, '7'));
}

TEST_F(AccountCheckTest, EveryFailureShowsItsMessage)
{
    using common::FailureCode;
    struct Case
    {
        std::string reply;
        // The box text travels in the returned failure, while the message is kept by the checker.
        // They differ for an empty reply: the box reports the error and the message stays at the
        // welcome text.
        const char* box;
        std::string_view message;
        FailureCode code;
    };
    // Replies are told apart by how they begin, and shortened ones count too: "00001" is still a
    // wrong password and "000" is a rejection. Only the empty one is no usable reply.
    const Case cases[] = {
        {"0000100", "用户名或密码错误", "用户名或密码错误", FailureCode::WrongPassword},
        {"00001", "用户名或密码错误", "用户名或密码错误", FailureCode::WrongPassword},
        {"0000200", "请重新登录用户名和密码", "请重新登录用户名和密码", FailureCode::Rejected},
        {"000", "请重新登录用户名和密码", "请重新登录用户名和密码", FailureCode::Rejected},
        {"", "没有返回正确的信息!\n验证信息错误", common::kWelcomeText, FailureCode::BadReply},
    };
    for (const Case& c : cases) {
        reply = c.reply;
        // A new checker for every case, so no message is left over from the one before.
        CAccountCheck check;
        const common::Status checked = check.Check("u", "p");
        ASSERT_FALSE(checked) << c.reply;
        EXPECT_EQ(check.Message(), c.message) << c.reply;
        EXPECT_EQ(checked.failure().text, c.box);
        EXPECT_EQ(checked.failure().icon, common::MessageIcon::Error);
        EXPECT_EQ(checked.code(), c.code);
    }
}

// An account reply that comes with any status but 2xx is no reply: the service's error and
// "unavailable" pages never log in, nor are they read as a refusal.
TEST_F(AccountCheckTest, ErrorStatusesAreNoReply)
{
    // This body would log in with status 200, so a failure below can only come from the status.
    const std::string accepted = "00000002099-12-31#Y88.00#0#19#1#VIP#";
    // The first entry spells out std::pair so that the element type can be deduced; the braces
    // after it are converted to that type.
    for (const auto& [code, body] : {std::pair{500, accepted},
                                     {503, accepted},
                                     {404, accepted},
                                     {403, std::string("0000200")},
                                     {503, std::string("000")}}) {
        status = code;
        reply = body;
        CAccountCheck check;
        const common::Status checked = check.Check("u", "p");
        ASSERT_FALSE(checked) << code;
        // With status 200 the bodies "0000200" and "000" would give Rejected; here they must not
        // be read at all.
        EXPECT_EQ(checked.code(), common::FailureCode::BadReply) << code;
        EXPECT_EQ(checked.failure().text, "没有返回正确的信息!\n验证信息错误");
        EXPECT_EQ(check.Message(), common::kWelcomeText);
        // Nothing of the accepted-looking body may reach the login result.
        EXPECT_EQ(check.ToLoginResult("u", "p").validity, "");
    }
}

// A refusal for now (429, too many attempts) tells the user to wait, in the box and on the
// status line, whatever its body says.
TEST_F(AccountCheckTest, TooManyAttemptsShowsItsOwnMessage)
{
    status = 429;
    // The second body would be an accepted login with status 200, so status 429 has to decide
    // before the body is read.
    for (const std::string body : {"too many attempts\n", "00000002099-12-31#Y88.00#0#19#1#VIP#"}) {
        reply = body;
        CAccountCheck check;
        const common::Status checked = check.Check("u", "p");
        ASSERT_FALSE(checked) << body;
        EXPECT_EQ(checked.code(), common::FailureCode::TooManyAttempts);
        EXPECT_EQ(checked.failure().text, "尝试次数过多，请稍后再试");
        EXPECT_EQ(checked.failure().icon, common::MessageIcon::Error);
        // Unlike the other error statuses, this one replaces the welcome text as well.
        EXPECT_EQ(check.Message(), "尝试次数过多，请稍后再试");
        EXPECT_EQ(check.ToLoginResult("u", "p").validity, "");
    }
}

// A redirect to another origin never carries the user name and password there.
TEST_F(AccountCheckTest, CredentialsAreNotSentToAnotherOrigin)
{
    // Counted on the other server's threads and read on this one, hence atomic.
    std::atomic<int> stolen{0};
    test::LocalHttpServer other;
    // Takes a POST to any path, so the form would be noticed wherever it arrived.
    other.server().Post(".*", [&stolen](const httplib::Request&, httplib::Response& res) {
        ++stolen;
        // Would be an accepted login, so following the redirect with the form would also show as a
        // success of Check.
        res.set_content("00000002099-12-31#Y88.00#0#19#1#VIP#", "text/plain");
    });
    ASSERT_TRUE(other.Start());
    reply = "moved";
    location = other.Url("/newip/Checktheuseridentity.asp");
    // 307 and 308 ask the client to repeat the POST with its body, which here holds the user name
    // and password.
    for (int code : {301, 302, 303, 307, 308}) {
        status = code;
        CAccountCheck check;
        const common::Status checked = check.Check("u", "secret");
        ASSERT_FALSE(checked) << code;
        EXPECT_EQ(checked.code(), common::FailureCode::BadReply) << code;
    }
    EXPECT_EQ(stolen.load(), 0);
}

TEST_F(AccountCheckTest, ServerDownShowsTheConnectMessage)
{
    // The service address still names the stopped server, so the connection fails and there is no
    // HTTP status to judge.
    server.Stop();
    CAccountCheck check;
    const common::Status checked = check.Check("u", "p");
    ASSERT_FALSE(checked);
    // A failed connection is told in the box only; the message keeps its welcome text.
    EXPECT_EQ(check.Message(), common::kWelcomeText);
    EXPECT_EQ(checked.failure().text, "无法连接验证服务器.\n");
    EXPECT_EQ(checked.failure().icon, common::MessageIcon::Error);
}

}  // namespace
}  // namespace ombrix::service
