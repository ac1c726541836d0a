// Slow, idle and flooding clients against the service on loopback. Every wait ends as soon as
// the state it waits for is there; the bounds are far above what the service needs, also on a
// loaded machine, and far below the deadlines that would otherwise end the same wait.

#include "server/raw_http.h"
#include "server/running_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

using testing::BodyOf;
using testing::RawSocket;
using testing::StatusOf;

constexpr int kReplyWaitMs = 30'000;
constexpr auto kCloseWait = std::chrono::seconds(30);
constexpr const char* kListRequest = "GET /newip/srv_list2.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n";

std::string Headers(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": v\r\n";
    return text;
}

// Sends the request on a fresh connection and returns the whole reply.
std::string Exchange(int port, const std::string& request)
{
    RawSocket socket(port, kReplyWaitMs);
    if (!socket.connected()) return {};
    socket.Send(request);
    return socket.ReadAll();
}

TEST(HostileClients, SlowAndIdleConnectionsDoNotHoldUpOthers)
{
    testing::RunningService service;
    ASSERT_TRUE(service.ok());
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 8; ++i) {  // a request that never ends
        held.push_back(std::make_unique<RawSocket>(service.port(), kReplyWaitMs));
        ASSERT_TRUE(held.back()->Send(std::string(kListRequest) + "X-Slow: a"));
    }
    for (int i = 0; i < 200; ++i) {  // connections that send nothing
        held.push_back(std::make_unique<RawSocket>(service.port(), kReplyWaitMs));
        ASSERT_TRUE(held.back()->connected());
    }
    for (int round = 0; round < 3; ++round) {
        const std::string reply =
            Exchange(service.port(), std::string(kListRequest) + "Connection: close\r\n\r\n");
        EXPECT_EQ(StatusOf(reply), 200) << reply;
    }
}

TEST(HostileClients, ARequestMustArriveWholeWithinItsDeadline)
{
    DeadlineLimits limits;
    limits.request = std::chrono::milliseconds(300);
    limits.tick = std::chrono::milliseconds(50);
    testing::RunningService service(false, testing::Engine::Sqlite, limits);
    ASSERT_TRUE(service.ok());
    RawSocket slow(service.port(), kReplyWaitMs);
    ASSERT_TRUE(slow.Send(kListRequest));
    // One header byte every 50 ms: each read succeeds, the whole request never comes.
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + kCloseWait;
    while (!closed && std::chrono::steady_clock::now() < until) {
        closed = !slow.Send("a") || slow.ClosedByPeerWithin(50);
    }
    EXPECT_TRUE(closed);
}

TEST(HostileClients, IdleConnectionsAreClosedEarlyWhenConnectionsRunShort)
{
    DeadlineLimits limits;
    limits.request = std::chrono::minutes(10);  // far beyond kCloseWait: never the reason here
    limits.whenCrowded = std::chrono::milliseconds(200);
    limits.crowded = 16;
    limits.tick = std::chrono::milliseconds(50);
    testing::RunningService service(false, testing::Engine::Sqlite, limits);
    ASSERT_TRUE(service.ok());
    constexpr std::size_t kIdle = 20;
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (std::size_t i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawSocket>(service.port(), kReplyWaitMs));
        ASSERT_TRUE(idle.back()->connected());
    }
    // Waits until every idle connection is closed. A connection the service takes only after it
    // has shut the first crowd finds it no longer crowded; more idle connections keep it crowded
    // for as long as any of the watched ones is open.
    std::vector<std::unique_ptr<RawSocket>> crowd;
    std::size_t closed = 0;
    const auto until = std::chrono::steady_clock::now() + kCloseWait;
    while (closed < kIdle && std::chrono::steady_clock::now() < until) {
        for (auto& socket : idle) {
            if (socket && socket->ClosedByPeerWithin(0)) {
                socket.reset();
                ++closed;
            }
        }
        std::erase_if(crowd, [](const auto& socket) { return socket->ClosedByPeerWithin(0); });
        while (closed < kIdle && (kIdle - closed) + crowd.size() < limits.crowded) {
            crowd.push_back(std::make_unique<RawSocket>(service.port(), kReplyWaitMs));
            ASSERT_TRUE(crowd.back()->connected());
        }
    }
    EXPECT_EQ(closed, kIdle);
    const std::string reply =
        Exchange(service.port(), std::string(kListRequest) + "Connection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(reply), 200);
}

TEST(HostileClients, HeaderFloodsAreRefusedWith431)
{
    testing::RunningService service(false);
    ASSERT_TRUE(service.ok());
    struct FloodCase
    {
        const char* name;
        std::string headers;
        int status;
    };
    const FloodCase cases[] = {
        {"50 headers", Headers(50), 200},
        {"150 headers", Headers(150), 431},
        {"one 40 KB header", "X-Big: " + std::string(40 * 1024, 'b') + "\r\n", 431},
        {"1 M headers", Headers(1'000'000), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = Exchange(
            service.port(), std::string(kListRequest) + c.headers + "Connection: close\r\n\r\n");
        // A flood may be cut off before its reply is read; it must never be served.
        if (c.status == 200 || reply.size() > 0) {
            EXPECT_EQ(StatusOf(reply), c.status) << reply.substr(0, 200);
        }
    }
    const std::string after =
        Exchange(service.port(), std::string(kListRequest) + "Connection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(after), 200);
}

TEST(HostileClients, ByteRangesAreNotServed)
{
    testing::RunningService service(false);
    ASSERT_TRUE(service.ok());
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    const std::string plain = Exchange(service.port(), request + "\r\n");
    ASSERT_EQ(StatusOf(plain), 200);
    std::string ranges = "Range: bytes=0-0";
    for (int i = 1; i < 600; ++i)
        ranges += "," + std::to_string(i % 100) + "-" + std::to_string(i % 100);
    const std::string ranged = Exchange(service.port(), request + ranges + "\r\n\r\n");
    EXPECT_EQ(StatusOf(ranged), 200);
    EXPECT_EQ(BodyOf(ranged), BodyOf(plain));
}

TEST(HostileClients, ConflictingAndOversizedLengthsAreRefusedAtOnce)
{
    testing::RunningService service(false);
    ASSERT_TRUE(service.ok());
    const std::string check =
        "POST /newip/Checktheuseridentity.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Connection: close\r\n";
    struct LengthCase
    {
        const char* name;
        std::string request;
        int status;
    };
    const LengthCase cases[] = {
        {"two different lengths", check + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nuserId",
         400},
        {"the same length twice", check + "Content-Length: 6\r\nContent-Length: 6\r\n\r\nuserId",
         400},
        {"length and chunks",
         check + "Content-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nuserId\r\n0\r\n\r\n",
         400},
        // Only the headers are sent: the refusal must not wait for a body.
        {"a length of 10^12", check + "Content-Length: 1000000000000\r\n\r\n", 413},
        {"one byte over the limit", check + "Content-Length: 8193\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = Exchange(service.port(), c.request);
        EXPECT_EQ(StatusOf(reply), c.status) << reply.substr(0, 200);
    }
}

// The status lines of a raw reply: "HTTP/1." at the start of the reply or of a line.
int StatusLines(const std::string& reply)
{
    int count = reply.starts_with("HTTP/1.") ? 1 : 0;
    for (std::size_t at = reply.find("\r\nHTTP/1."); at != std::string::npos;
         at = reply.find("\r\nHTTP/1.", at + 1))
        ++count;
    return count;
}

// A length that is no plain decimal number, or one past 64 bits, gets one refusal and the end of
// the connection: whatever the client sends after, one reply is all it reads.
TEST(HostileClients, OddLengthsGetOneAnswerAndTheConnectionEnds)
{
    testing::RunningService service(false);
    ASSERT_TRUE(service.ok());
    const std::string check =
        "POST /newip/Checktheuseridentity.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string next = "GET /rssnew.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct LengthCase
    {
        const char* length;
        int status;
        bool answeredByTheLibrary;  // before the service sees the request
    };
    const LengthCase cases[] = {
        {"5, 6", 400, true},
        {"+40", 400, true},
        {"-1", 400, true},
        {"0x10", 400, true},
        {"99999999999999999999", 413, true},   // 20 digits, past 64 bits
        {"18446744073709551615", 413, false},  // 20 digits, the largest 64-bit number
        {"8193", 413, false},
    };
    bool libraryAnswersTwice = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RawSocket socket(service.port(), kReplyWaitMs);
        ASSERT_TRUE(socket.connected());
        // A second request right behind the first must get no answer of its own.
        socket.Send(check + "Content-Length: " + c.length + "\r\n\r\n" + next);
        const std::string reply = socket.ReadAll();
        EXPECT_EQ(StatusOf(reply), c.status) << reply.substr(0, 200);
        if (c.answeredByTheLibrary && HttpLibraryAnswersOddLengthsTwice()) {
            libraryAnswersTwice = libraryAnswersTwice || StatusLines(reply) == 2;
            continue;
        }
        EXPECT_EQ(StatusLines(reply), 1) << reply;
    }
    if (libraryAnswersTwice)
        GTEST_SKIP() << "libmicrohttpd " << HttpLibraryVersion()
                     << " writes its own refusal's status line and headers twice";
}

}  // namespace
}  // namespace ombrix::server
