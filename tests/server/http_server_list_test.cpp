#include "core/common/hex.h"
#include "server/rules/gbk.h"
#include "server/running_service.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using testing::Get;

constexpr const char* kListPath = "/newip/srv_list2.asp";
constexpr const char* kMarkerPath = "/newip/IsUpdateIp.html";

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t guard = 0; guard <= text.size(); ++guard) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

std::string Sha256Prefix(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return common::ToHex(std::string(reinterpret_cast<const char*>(digest), sizeof(digest)))
        .substr(0, 16);
}

class ServerListTest : public ::testing::TestWithParam<testing::Engine>
{
protected:
    void SetUp() override { OMBRIX_REQUIRE_SERVICE(service_); }

    std::string List()
    {
        auto client = service_.Client();
        const auto answer = Get(client, kListPath);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "text/plain; charset=GBK");
        return answer.body;
    }

    std::string Marker()
    {
        auto client = service_.Client();
        const auto answer = Get(client, kMarkerPath);
        EXPECT_EQ(answer.status, 200);
        return answer.body;
    }

    // The admin's changes come through the database's change count, which the service reads at
    // most once a second: the first answer that differs from `old` (bounded wait), else `old`.
    std::string ChangedFrom(const std::string& old, const std::function<std::string()>& page)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string now = page();
        while (now == old && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = page();
        }
        return now;
    }

    testing::RunningService service_{true, GetParam()};
};

TEST_P(ServerListTest, ListsEveryLineInInsertionOrder)
{
    const std::string list = List();
    const std::string firstName =
        common::FromHex("b5e7d0c5c9cfbaa3d2bbc7f8").value();  // 电信上海一区
    EXPECT_EQ(list.rfind(firstName + "-127.0.0.2-1-1,2-3,19-0-0:", 0), 0u);
    EXPECT_NE(list.back(), ':');

    struct Expected
    {
        const char* name;
        const char* rest;
    };
    const Expected expected[] = {
        {"电信上海一区", "127.0.0.2-1-1,2-3,19-0-0"}, {"电信广州二区", "127.0.0.3-1-1-19-0-0"},
        {"联通北京一区", "127.0.0.4-1-1,2-3,19-0-0"}, {"联通天津二区", "127.0.0.5-1-2-3-0-0"},
        {"移动成都一区", "127.0.0.6-1-1,2-19-0-0"},   {"网通济南专线", "127.0.0.7-2-1,2-3,19-0-0"},
        {"电信上海三区", "127.0.0.2-1-2-3,19-0-0"},   {"香港国际线路", "127.0.0.8-1-1,2-3,19-0-0"},
    };
    const auto records = Split(list, ':');
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(records[i], Utf8ToGbk(expected[i].name) + "-" + expected[i].rest);
        EXPECT_EQ(Split(records[i], '-').size(), 7u);
    }
}

TEST_P(ServerListTest, MarkerIsTheHashPrefixOfTheListAndFollowsChanges)
{
    const std::string list = List();
    const std::string marker = Marker();
    EXPECT_EQ(marker, Sha256Prefix(list));
    EXPECT_EQ(marker.size(), 16u);
    EXPECT_EQ(Marker(), marker);
    EXPECT_EQ(List(), list);

    Line added;
    added.name = "测试新线路";
    added.address = "127.0.0.9";
    added.groups = "1,2";
    added.tiers = "19";
    added.rtt = 7;
    ASSERT_TRUE(service_.admin().Add<Line>(added).ok());
    const std::string grown = ChangedFrom(list, [this] { return List(); });
    EXPECT_EQ(grown, list + ":" + Utf8ToGbk("测试新线路") + "-127.0.0.9-1-1,2-19-0-7");
    const std::string grownMarker = Marker();
    EXPECT_NE(grownMarker, marker);
    EXPECT_EQ(grownMarker, Sha256Prefix(grown));
    EXPECT_EQ(Marker(), grownMarker);

    added.rtt = 8;
    ASSERT_TRUE(service_.admin().Update<Line>(added).ok());
    const std::string changedMarker = ChangedFrom(grownMarker, [this] { return Marker(); });
    EXPECT_NE(changedMarker, grownMarker);
    EXPECT_EQ(List(), list + ":" + Utf8ToGbk("测试新线路") + "-127.0.0.9-1-1,2-19-0-8");

    ASSERT_TRUE(service_.admin().Remove<Line>("测试新线路").ok());
    EXPECT_EQ(ChangedFrom(changedMarker, [this] { return Marker(); }), marker);
}

TEST_P(ServerListTest, EmptyListHasAnEmptyBody)
{
    testing::RunningService service(false, GetParam());
    OMBRIX_REQUIRE_SERVICE(service);
    auto client = service.Client();
    const auto list = Get(client, kListPath);
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, "");
    EXPECT_EQ(Get(client, kMarkerPath).body, "e3b0c44298fc1c14");
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerListTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
