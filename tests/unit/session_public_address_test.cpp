// The public address taken from the lookup page's reply, and the lookup itself.

#include "core/session/public_address.h"

#include "support/local_http_server.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

TEST(PublicAddress, TextBetweenTheFirstBracketAfterTheFirstByteAndTheNext)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x[203.0.113.7]y", "203.0.113.7"},
        {"[203.0.113.7]", ""},  // a bracket in the first byte is not looked at
        {"[a][203.0.113.7]", "203.0.113.7"},
        {"ip [10.0.0.1", "10.0.0.1"},  // no closing bracket: to the end
        {"no address here", ""},
        {"", ""},
        {"x[" + std::string(60, '9') + "]", std::string(49, '9')},
    };
    for (const auto& [body, address] : cases)
        EXPECT_EQ(PublicAddressFromReply(body), address) << body;
}

// The lookup page's answer counts only when its status is 2xx; an error page that happens to
// hold a bracketed text gives no address.
TEST(PublicAddressLookup, OnlyASuccessfulAnswerGivesAnAddress)
{
    test::LocalHttpServer page;
    page.server().Get(R"(/ip/(\d+))", [](const httplib::Request& req, httplib::Response& r) {
        r.status = std::stoi(req.matches[1]);
        r.set_content("x[203.0.113.7]", "text/plain");
    });
    ASSERT_TRUE(page.Start());
    const std::pair<int, const char*> cases[] = {
        {200, "203.0.113.7"}, {203, "203.0.113.7"}, {404, ""}, {500, ""}, {503, ""}};
    for (const auto& [status, address] : cases)
        EXPECT_EQ(LookUpPublicAddress(page.Url("/ip/" + std::to_string(status))), address)
            << status;
}

}  // namespace
}  // namespace ombrix::session
