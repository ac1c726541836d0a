// The line list: the tiers a line is offered to and the six lines offered.

#include "core/session/line_list.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

TEST(LineList, TierMembershipIsExactText)
{
    const std::tuple<int, const char*, bool> cases[] = {
        {19, "1,19,20", true},
        {9, "19,20", false},
        {1, "19,20", false},
        {1, "11,12", false},
        {19, "19", true},
        {19, "1, 19", false},
        {-1, "-1,3", true},
        {3, "", false},
        // Whole items only: "2" is an item of "1,2,3" and of "3,2", not of "23", "12,3" or "1,22".
        {2, "1,2,3", true},
        {2, "3,2", true},
        {2, "2", true},
        {2, "23", false},
        {2, "12,3", false},
        {2, "1,22", false},
        {2, "1,2 ,3", false},
        {2, ",2,", true},
    };
    for (const auto& [tier, list, allowed] : cases)
        EXPECT_EQ(TierAllows(tier, list), allowed) << list;
}

TEST(LineList, OffersTheFirstSixAllowedLines)
{
    catalog::ServerList servers;
    for (int i = 0; i < 10; ++i) servers.push_back({"L" + std::to_string(i), "a", "1", "3,19", i});
    EXPECT_EQ(FillLineList(servers, 19),
              (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5"}));
    for (int i = 0; i < 10; ++i) servers[i].tiers = (i == 3 || i == 7 || i == 9) ? "19" : "3";
    EXPECT_EQ(FillLineList(servers, 19), (std::vector<std::string>{"L3", "L7", "L9"}));
    EXPECT_TRUE(FillLineList(servers, 1).empty());
}

TEST(LineList, SixIsTheLimitNotMoreNotLess)
{
    for (const auto& [allowed, offered] : {std::pair{5, 5}, {6, 6}, {7, 6}}) {
        catalog::ServerList servers;
        for (int i = 0; i < 9; ++i)
            servers.push_back({"L" + std::to_string(i), "a", "1", i < allowed ? "19" : "3", i});
        const auto names = FillLineList(servers, 19);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(offered)) << allowed;
        EXPECT_EQ(names.back(), "L" + std::to_string(offered - 1));
    }
}

}  // namespace
}  // namespace ombrix::session
