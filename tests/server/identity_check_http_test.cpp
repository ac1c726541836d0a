#include "core/common/hex.h"
#include "core/net/http_url.h"
#include "server/password_hash.h"
#include "server/running_service.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

using ombrix::net::FormEncode;
using testing::PostForm;

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";

// The expected names are given as GBK bytes in hex, so the expectations do not themselves depend
// on a conversion from UTF-8.
std::string Gbk(const char* hex)
{
    return common::FromHex(hex).value();
}

const std::string kGameServiceGbk = Gbk("d3cecfb7bcd3cbd9b0fc");  // 游戏加速包
const std::string kVipLineGbk = Gbk("564950d7a8cfdf");            // VIP专线

std::string CheckBody(const std::string& user, const std::string& password,
                      const std::string& version)
{
    // Each value is encoded on its own, so a & or = inside a password cannot split the body. An
    // empty version still sends ver= with no value; a body without ver is tested separately.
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

class IdentityCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service_.ok()); }

    void ExpectReplies(std::initializer_list<ReplyCase> cases)
    {
        auto client = service_.Client();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.user + "/" + c.password + " ver=" + c.version);
            const auto answer =
                PostForm(client, kCheckPath, CheckBody(c.user, c.password, c.version));
            // A refused login is also status 200: the outcome is in the seven digits, not in the
            // HTTP status.
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.contentType, "text/plain; charset=GBK");
            EXPECT_EQ(answer.body, c.reply);
        }
    }

    testing::RunningService service_;
};

TEST_F(IdentityCheckTest, RepliesForEachKindOfAccount)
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

TEST_F(IdentityCheckTest, UpdateFlagFollowsTheReleaseVersion)
{
    const std::string tail = "2099-12-31#Y88.00#0#19#1#" + kGameServiceGbk + "#";
    ExpectReplies({
        {"demo", "demo123", "5.5", "0000010" + tail},
        {"demo", "demo123", "5.4.9", "0000010" + tail},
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

TEST_F(IdentityCheckTest, ExpiredAccountWithUpdateMatchesTheDocumentedExample)
{
    Account account;
    account.user = "example";
    account.passwordHash = HashPassword("pw").value();
    account.validity = "2012-12-31";
    account.balance = "35";
    account.tier = 3;
    account.group = 2;
    account.service = "VIP";
    ASSERT_TRUE(service_.admin().AddAccount(account).ok());
    ExpectReplies({{"example", "pw", "5.5.0.1", "00000012012-12-31#Y35#0#3#2#VIP#"},
                   {"example", "pw", "5.0", "00000112012-12-31#Y35#0#3#2#VIP#"}});
}

}  // namespace
}  // namespace ombrix::server
