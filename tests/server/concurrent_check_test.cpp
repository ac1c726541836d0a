#include "server/running_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using testing::PostForm;

class ConcurrentChecks : public ::testing::TestWithParam<testing::Engine>
{
};

TEST_P(ConcurrentChecks, EveryClientGetsItsOwnAnswer)
{
    testing::RunningService service(true, GetParam());
    OMBRIX_REQUIRE_SERVICE(service);

    struct Request
    {
        const char* body;
        const char* replyPrefix;
    };
    const Request requests[] = {
        {"userId=demo&userPasswd=demo123&ver=5.5.0.1", "00000002099-12-31#Y88.00#0#19#1#"},
        {"userId=vip&userPasswd=vip123&ver=5.5", "00000102099-12-31#Y35.50#1#3#2#"},
        {"userId=demo&userPasswd=nope", "0000100"},
        {"userId=locked&userPasswd=locked123", "0000200"},
        {"userId=nosvc&userPasswd=nosvc123", "00000002099-12-31#Y0.00#0#-1#-1##"},
    };
    // One request first, so that cpp-httplib builds its lazily created statics (request-line
    // regex and the like) before the threads start; ThreadSanitizer cannot see the guards of
    // those statics inside the uninstrumented library and would report their first use.
    {
        auto client = service.Client();
        ASSERT_EQ(PostForm(client, "/newip/Checktheuseridentity.asp", requests[0].body).status,
                  200);
    }

    constexpr int kThreads = 8;
    constexpr int kRequestsPerThread = 5;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto client = service.Client();
            for (int i = 0; i < kRequestsPerThread; ++i) {
                const Request& request = requests[(t + i) % std::size(requests)];
                const auto answer =
                    PostForm(client, "/newip/Checktheuseridentity.asp", request.body);
                if (answer.status == 200 && answer.body.rfind(request.replyPrefix, 0) == 0) {
                    ++right;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right.load(), kThreads * kRequestsPerThread);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentChecks, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
