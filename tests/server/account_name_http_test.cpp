#include "server/running_service.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

using testing::PostForm;

// The demonstration account "demo" answers to every spelling that folds to its name.
TEST(AccountNameHttp, LookAlikeSpellingsReachTheSameAccount)
{
    testing::RunningService service;
    ASSERT_TRUE(service.ok());
    auto client = service.Client();
    for (const char* user : {"demo", "Demo", "DEMO", "demo%20", "%E2%80%8Bdemo", "+demo+"}) {
        SCOPED_TRACE(user);
        const auto answer = PostForm(client, "/newip/Checktheuseridentity.asp",
                                     std::string("userId=") + user + "&userPasswd=demo123");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.substr(0, 7), "0000000");
    }
    const auto other =
        PostForm(client, "/newip/Checktheuseridentity.asp", "userId=dem0&userPasswd=demo123");
    EXPECT_EQ(other.body.substr(0, 7), "0000100");
}

}  // namespace
}  // namespace ombrix::server
