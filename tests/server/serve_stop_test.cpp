// "ombrix-server serve" ends promptly on SIGTERM whatever its clients do.

#include "server/raw_http.h"
#include "server/temp_dir.h"
#include "support/child_process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

const std::string kServer = OMBRIX_SERVER_EXE;

// Ends as soon as the service does; far above what it needs on a loaded machine and far below
// the 40 s and more that a slow client used to keep it alive.
constexpr int kStopWaitMs = 20'000;

TEST(ServeStop, SigtermEndsTheServiceWhileClientsAreSlowOrIdle)
{
    testing::TempDir dir;
    const std::string db = dir.File("stop.db");
    ASSERT_EQ(
        ombrix::test::RunProgram(kServer, {"init", "--db", db}, "", dir.path().string()).exit_code,
        0);
    ombrix::test::BackgroundProgram server(kServer, {"serve", "--db", db, "--port", "0"});
    ASSERT_TRUE(server.started());
    const std::string line = server.ReadLine();
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));

    std::vector<std::unique_ptr<testing::RawSocket>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<testing::RawSocket>(port, 1000));
        ASSERT_TRUE(clients.back()->Send("GET /newip/srv_list2.asp HTTP/1.1\r\nX-Slow: a"));
        clients.push_back(std::make_unique<testing::RawSocket>(port, 1000));
        ASSERT_TRUE(clients.back()->connected());
    }
    // The service has taken the connections once it answers a request after them.
    testing::RawSocket probe(port, 30'000);
    probe.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(testing::StatusOf(probe.ReadAll()), 200);

    EXPECT_EQ(server.SignalAndWaitWithin(SIGTERM, kStopWaitMs), 0);
}

}  // namespace
}  // namespace ombrix::server
