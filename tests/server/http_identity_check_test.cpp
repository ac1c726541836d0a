#include "core/common/hex.h"
#include "core/net/http_url.h"
#include "server/http/identity_check.h"
#include "server/rules/password_hash.h"
#include "server/running_service.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

using ombrix::net::FormEncode;
using testing::PostForm;

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";

std::string Gbk(const char* hex)
{
    return common::FromHex(hex).value();
}

const std::string kGameServiceGbk = Gbk("d3cecfb7bcd3cbd9b0fc");  // 游戏加速包
const std::string kVipLineGbk = Gbk("564950d7a8cfdf");            // VIP专线

std::string CheckBody(const std::string& user, const std::string& password,
                      const std::string& version)
{
    return "userId=" + FormEncode(user) + "&userPasswd=" + FormEncode(password) +
           "&ver=" + FormEncode(version);
}

struct ReplyCase
{
    std::string user;
    std::string password;
    std::string version;
    std::string reply;
};

class IdentityCheckTest : public ::testing::TestWithParam<testing::Engine>
{
protected:
    void SetUp() override { OMBRIX_REQUIRE_SERVICE(service_); }

    void ExpectReplies(std::initializer_list<ReplyCase> cases)
    {
        auto client = service_.Client();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.user + "/" + c.password + " ver=" + c.version);
            const auto answer =
                PostForm(client, kCheckPath, CheckBody(c.user, c.password, c.version));
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.contentType, "text/plain; charset=GBK");
            EXPECT_EQ(answer.body, c.reply);
        }
    }

    testing::RunningService service_{true, GetParam()};
};

TEST_P(IdentityCheckTest, RepliesForEachKindOfAccount)
{
    ExpectReplies({
        {"demo", "demo123", "5.5.0.1",
         "0000000"
         "2099-12-31#Y88.00#0#19#1#" +
             kGameServiceGbk + "#"},
        {"vip", "vip123", "5.6",
         "0000000"
         "2099-12-31#Y35.50#1#3#2#" +
             kVipLineGbk + "#"},
        {"expired", "expired123", "5.5.0.1",
         "0000001"
         "2020-01-01#Y0.00#0#3#1#" +
             kVipLineGbk + "#"},
        {"nosvc", "nosvc123", "5.5.0.1",
         "0000000"
         "2099-12-31#Y0.00#0#-1#-1##"},
        {"demo", "wrong", "5.5.0.1", "0000100"},
        {"demo", "", "5.5.0.1", "0000100"},
        {"ghost", "demo123", "5.5.0.1", "0000100"},
        {"", "x", "5.5.0.1", "0000100"},
        {"locked", "locked123", "5.5.0.1", "0000200"},
        {"locked", "wrong", "5.5.0.1", "0000100"},
    });
}

TEST_P(IdentityCheckTest, UpdateFlagFollowsTheReleaseVersion)
{
    const std::string tail = "2099-12-31#Y88.00#0#19#1#" + kGameServiceGbk + "#";
    ExpectReplies({
        // An offer names the release after the service name.
        {"demo", "demo123", "5.5", "0000010" + tail + "5.5.0.1#"},
        {"demo", "demo123", "5.4.9", "0000010" + tail + "5.5.0.1#"},
        {"demo", "demo123", "5.5.0.1", "0000000" + tail},
        {"demo", "demo123", "5.5.0.1.0", "0000000" + tail},
        {"demo", "demo123", "5.6", "0000000" + tail},
        {"demo", "demo123", "", "0000000" + tail},
        {"demo", "demo123", "5.x", "0000000" + tail},
    });
    auto client = service_.Client();
    const auto withoutVersion = PostForm(client, kCheckPath, "userId=demo&userPasswd=demo123");
    EXPECT_EQ(withoutVersion.body, "0000000" + tail);

    ASSERT_TRUE(service_.admin().SetRelease({"", ""}).ok());
    ExpectReplies({{"demo", "demo123", "1.0", "0000000" + tail}});
}

TEST_P(IdentityCheckTest, ExpiredAccountWithUpdateMatchesTheDocumentedExample)
{
    const Account account{.user = "example",
                          .passwordHash = HashPassword("pw").value(),
                          .validity = "2012-12-31",
                          .balance = "35",
                          .tier = 3,
                          .group = 2,
                          .service = "VIP"};
    ASSERT_TRUE(service_.admin().Add<Account>(account).ok());
    ExpectReplies({{"example", "pw", "5.5.0.1", "00000012012-12-31#Y35#0#3#2#VIP#"},
                   {"example", "pw", "5.0", "00000112012-12-31#Y35#0#3#2#VIP#5.5.0.1#"}});
}

// A hash of the earlier form still lets its account in, and the first right password replaces
// it by today's form; a wrong one leaves it alone.
TEST_P(IdentityCheckTest, AnEarlierHashIsReplacedAtTheNextRightPassword)
{
    const std::string earlier =
        "pbkdf2-sha256$60000$000102030405060708090a0b0c0d0e0f$"
        "4db79b96a17182acfb5566598767685718fa47bb75d78448853c0979a0840c7f";  // demo123
    Account account;
    account.user = "earlier";
    account.passwordHash = earlier;
    account.validity = "2099-12-31";
    account.balance = "1";
    ASSERT_TRUE(service_.admin().Add<Account>(account).ok());
    const auto stored = [&] { return service_.admin().Find<Account>("earlier")->passwordHash; };
    ExpectReplies({{"earlier", "wrong", "5.5.0.1", "0000100"}});
    EXPECT_EQ(stored(), earlier);
    ExpectReplies({{"earlier", "demo123", "5.5.0.1", "00000002099-12-31#Y1#0#-1#-1##"}});
    const std::string upgraded = stored();
    EXPECT_EQ(upgraded.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << upgraded;
    EXPECT_TRUE(VerifyPassword("demo123", upgraded));
    ExpectReplies({{"earlier", "demo123", "5.5.0.1", "00000002099-12-31#Y1#0#-1#-1##"}});
    EXPECT_EQ(stored(), upgraded);
}

// The account stays valid through the day its validity names; it counts as expired from the
// next day on. Today is handed in, so the days on each side can be chosen.
TEST_P(IdentityCheckTest, LastValidDayStillCountsAsValid)
{
    for (const char* validity : {"2024-02-28", "2024-02-29", "2024-03-01", "2024-12-31"}) {
        Account account;
        account.user = std::string("until-") + validity;
        account.passwordHash = HashPassword("pw").value();
        account.validity = validity;
        account.balance = "1.00";
        account.tier = 3;
        account.group = 2;
        account.service = "VIP";
        ASSERT_TRUE(service_.admin().Add<Account>(account).ok());
    }
    struct Case
    {
        const char* validity;
        const char* today;
        char expired;
    };
    const Case cases[] = {
        {"2024-02-29", "2024-02-28", '0'},  // the day before the last
        {"2024-02-29", "2024-02-29", '0'},  // the last valid day
        {"2024-02-29", "2024-03-01", '1'},  // the day after
        {"2024-02-28", "2024-02-29", '1'}, {"2024-03-01", "2024-02-29", '0'},
        {"2024-12-31", "2024-12-31", '0'}, {"2024-12-31", "2025-01-01", '1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.validity) + " on " + c.today);
        const IdentityAnswer answer =
            CheckIdentity(service_.admin(), {std::string("until-") + c.validity, "pw", "5.5.0.1"},
                          c.today, {"127.0.0.1", 0, {}});
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.reply,
                  std::string("00000") + "0" + c.expired + c.validity + "#Y1.00#0#3#2#VIP#");
    }
}

// Form bodies as clients send them, written out by hand: percent-encoded UTF-8, and the plain
// UTF-8 bytes without any encoding that older clients send.
TEST_P(IdentityCheckTest, FormBodiesWrittenOutByHand)
{
    const Account account{.user = "玩家",
                          .passwordHash = HashPassword("密码 pw").value(),
                          .validity = "2099-12-31",
                          .balance = "5.00",
                          .tier = 19,
                          .group = 1,
                          .service = "Game"};
    ASSERT_TRUE(service_.admin().Add<Account>(account).ok());
    const std::string accepted = "00000002099-12-31#Y5.00#0#19#1#Game#";
    const std::pair<std::string, std::string> cases[] = {
        {"userId=%E7%8E%A9%E5%AE%B6&userPasswd=%E5%AF%86%E7%A0%81+pw&ver=5.5.0.1", accepted},
        {"userId=%e7%8e%a9%e5%ae%b6&userPasswd=%e5%af%86%e7%a0%81%20pw&ver=5.5.0.1", accepted},
        {ombrix::test::HexBytes(
             "7573657249643d e78ea9e5aeb6 26757365725061737377643d e5af86e7a081 207077"
             "267665723d352e352e302e31"),
         accepted},
        {"userId=%E7%8E%A9%E5%AE%B6&userPasswd=%E5%AF%86%E7%A0%81&ver=5.5.0.1", "0000100"},
    };
    auto client = service_.Client();
    for (const auto& [body, reply] : cases) {
        SCOPED_TRACE(body);
        const auto answer = PostForm(client, kCheckPath, body);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, IdentityCheckTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
