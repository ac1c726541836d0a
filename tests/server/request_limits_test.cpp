/*
 * Posts login forms to the check page and verifies three things: encoded passwords arrive intact,
 * fields are accepted up to their limits and refused beyond them, and no check alters stored data.
 * Accounts are written through service_.admin(), while the forms go over HTTP. Tests recognise an
 * accepted login by a body starting with 0000000, because status 200 is also given for a wrong
 * password. Snapshot() turns the stored data into one text to compare before and after.
 */
#include "core/net/http_url.h"
#include "server/rules/password_hash.h"
#include "server/running_service.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::server {
namespace {

using ombrix::net::FormEncode;
using testing::PostForm;

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class RequestLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service_.ok()); }

    // A failed assertion here returns only from this helper; the test is marked as failed but goes
    // on.
    void AddAccount(const std::string& user, const std::string& password)
    {
        Account account;
        account.user = user;
        account.passwordHash = HashPassword(password).value();
        account.validity = "2099-12-31";
        account.balance = "1.00";
        account.tier = 3;
        account.service = "S";
        ASSERT_TRUE(service_.admin().Add<Account>(account).ok());
    }

    // Everything stored, hashes included, for before/after comparisons.
    std::string Snapshot()
    {
        nlohmann::json all = nlohmann::json::array();
        const auto accounts = service_.admin().List<Account>();
        EXPECT_TRUE(accounts.ok());
        // When the listing failed, the expectation above has recorded it and the loop runs over an
        // empty list instead of dereferencing the result.
        for (const auto& a : accounts ? *accounts : std::vector<Account>{}) {
            // A missing tier is written as -100, so a tier that is set or cleared shows up as a
            // difference.
            all.push_back({a.user, a.passwordHash, a.validity, a.balance, a.tier ? *a.tier : -100,
                           a.group, a.service, a.online, a.disabled});
        }
        const auto lines = service_.admin().List<Line>();
        EXPECT_TRUE(lines.ok());
        for (const auto& l : lines ? *lines : std::vector<Line>{}) {
            all.push_back({l.name, l.address, l.kind, l.groups, l.tiers, l.rtt});
        }
        const auto release = service_.admin().GetRelease();
        EXPECT_TRUE(release.ok());
        if (release) all.push_back({release->version, release->file});
        // Texts are compared, so two snapshots are equal only if the lists also come back in the
        // same order.
        return all.dump();
    }

    testing::RunningService service_;
};

TEST_F(RequestLimitsTest, ReservedCharactersInThePasswordRoundTrip)
{
    // Each password breaks in its own way when sent raw: the first is cut at its ampersand to "a",
    // "%41%" holds an escape and a lone percent sign, and "+++" turns into three blanks. The last
    // has none of the four characters tested for below, so it is sent in encoded form only.
    const std::string passwords[] = {"a&b=c+d%e f", "%41%", "+++", "中文&密码=1", "x#y?z/"};
    int index = 0;
    for (const auto& password : passwords) {
        SCOPED_TRACE(password);
        const std::string user = "user" + std::to_string(index++);
        AddAccount(user, password);
        auto client = service_.Client();
        const auto accepted =
            PostForm(client, kCheckPath,
                     "userId=" + user + "&userPasswd=" + FormEncode(password) + "&ver=5.6");
        EXPECT_EQ(accepted.status, 200);
        EXPECT_EQ(accepted.body.substr(0, 7), "0000000");
        // Sent without encoding, the form's own reserved characters change the password.
        if (password.find_first_of("&=+%") != std::string::npos) {
            const auto raw =
                PostForm(client, kCheckPath, "userId=" + user + "&userPasswd=" + password);
            // The status is left open, since a raw password may make the form malformed or merely
            // wrong. substr(0, 7) also copes with an empty or shorter body.
            EXPECT_NE(raw.body.substr(0, 7), "0000000");
        }
    }
    // Form encoding writes a blank as a plus sign, so "two+words" must match the stored "two
    // words".
    AddAccount("spaced", "two words");
    auto client = service_.Client();
    EXPECT_EQ(PostForm(client, kCheckPath, "userId=spaced&userPasswd=two+words").body.substr(0, 7),
              "0000000");
}

TEST_F(RequestLimitsTest, MalformedOrOversizedFormsAreRefusedAndChangeNothing)
{
    const std::string before = Snapshot();
    struct LimitCase
    {
        std::string name;
        std::string body;
        int status;  // 0: any 4xx
    };
    // The long fields are one character over what FieldsAtTheirLimitsAreAccepted sends: 128
    // against 127, and 64 against 63 for the version. The encoded password takes 384 bytes on the
    // wire but decodes to 128 letters. In the last case the named fields are short and the padding
    // alone makes the body too large, which gives 413 instead of 400.
    const LimitCase cases[] = {
        {"no fields", "", 400},
        {"no password", "userId=demo&ver=5.5", 400},
        {"no user", "userPasswd=demo123&ver=5.5", 400},
        {"bad escape", "userId=demo&userPasswd=%zz", 400},
        {"long user", "userId=" + std::string(128, 'u') + "&userPasswd=x", 400},
        {"long password", "userId=demo&userPasswd=" + std::string(128, 'p'), 400},
        {"long encoded password", "userId=demo&userPasswd=" + Repeat("%41", 128), 400},
        {"long version", "userId=demo&userPasswd=demo123&ver=" + std::string(64, '5'), 400},
        {"huge body", "userId=demo&userPasswd=demo123&pad=" + std::string(9000, 'x'), 413},
    };
    auto client = service_.Client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = PostForm(client, kCheckPath, c.body);
        EXPECT_GE(answer.status, 400);
        EXPECT_LT(answer.status, 500);
        if (c.status != 0) {
            EXPECT_EQ(answer.status, c.status);
        }
    }
    // Compared once after all cases, so a difference tells that some form changed the data but not
    // which one.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(RequestLimitsTest, FieldsAtTheirLimitsAreAccepted)
{
    // The greatest lengths that still pass. The account has to exist under the full name, so a
    // name or password cut short on the way would fail the login.
    const std::string user(127, 'u');
    const std::string password(127, 'p');
    AddAccount(user, password);
    auto client = service_.Client();
    const auto answer =
        PostForm(client, kCheckPath,
                 "userId=" + user + "&userPasswd=" + password + "&ver=" + std::string(63, '9'));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.substr(0, 7), "0000000");
}

TEST_F(RequestLimitsTest, SuccessfulChecksChangeNothing)
{
    const std::string before = Snapshot();
    auto client = service_.Client();
    // Two forms with a matching password and one with a wrong one. The snapshot includes the
    // online flag and the hashes, so a check that marked the user as online or hashed the password
    // anew would be noticed.
    for (const char* body : {"userId=demo&userPasswd=demo123&ver=5.5",
                             "userId=vip&userPasswd=vip123", "userId=demo&userPasswd=bad"}) {
        EXPECT_EQ(PostForm(client, kCheckPath, body).status, 200);
    }
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace ombrix::server
