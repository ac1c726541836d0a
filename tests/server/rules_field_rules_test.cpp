#include "server/rules/field_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

struct RuleCase
{
    std::string value;
    bool accepted;
};

void ExpectRule(FieldCheck (*check)(std::string_view), std::initializer_list<RuleCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const FieldCheck checked = check(c.value);
        EXPECT_EQ(checked.has_value(), c.accepted) << (checked ? "" : checked.error());
    }
}

TEST(FieldRules, LineNamesRefuseDashAndColon)
{
    ExpectRule(CheckLineName, {{"电信上海一区", true},
                               {"HK1", true},
                               {"", false},
                               {"电信-上海", false},
                               {"a:b", false},
                               {"bad\xFF", false},
                               {"HK\U0001F600", false},  // emoji: no GBK code
                               {"\u0E01\u0E02", false},  // Thai
                               {"香港 é", true},
                               {std::string(128, 'n'), false}});
    EXPECT_NE(CheckLineName("a-b").error().find("\"-\""), std::string::npos);
}

TEST(FieldRules, AddressesAreHostNamesOrDottedIpv4)
{
    ExpectRule(CheckAddress, {{"127.0.0.2", true},
                              {"line1.example.net", true},
                              {"", false},
                              {"my-host", false},
                              {"::1", false},
                              {"1.2.3.999", false},
                              {"256.0.0.1", false},
                              {"1.2.3", false},
                              {"1.2.3.4.5", false},
                              {"1.2.3.", false},
                              {"1..3.4", false},
                              {"010.0.0.1", false},
                              {"999", false},
                              {"0.0.0.0", true},
                              {"255.255.255.255", true},
                              {"10.0.0.1a", true},  // a host name
                              {"a b", false},
                              {std::string(254, 'a'), false}});
}

TEST(FieldRules, DatesBalancesAndNames)
{
    ExpectRule(CheckValidity, {{"2099-12-31", true},
                               {"2024-02-29", true},
                               {"2023-02-29", false},
                               {"2099-13-01", false},
                               {"2099-1-01", false},
                               {"0000-01-01", false},
                               {"2099/12/31", false}});
    ExpectRule(CheckBalance, {{"88.00", true},
                              {"35", true},
                              {"-1.5", false},
                              {"-0.00", false},
                              {"0.00", true},
                              {"", false},
                              {"1.", false},
                              {".5", false},
                              {"1#2", false},
                              {"abc", false}});
    ExpectRule(CheckUserName, {{"demo", true},
                               {"用户", true},
                               {"", false},
                               {std::string(127, 'u'), true},
                               {std::string(128, 'u'), false},
                               {"a\nb", false}});
    ExpectRule(CheckServiceName, {{"", true}, {"VIP专线", true}, {"a#b", false}});
}

TEST(FieldRules, NumberLists)
{
    const RuleCase cases[] = {{"1", true},   {"1,2", true},        {"3,19", true},  {"", false},
                              {",1", false}, {"1,", false},        {"1,,2", false}, {"1 2", false},
                              {"a", false},  {"1234567890", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CheckNumberList(c.value, "--groups").has_value(), c.accepted);
    }
}

TEST(FieldRules, IntegersAreWholeAndInRange)
{
    EXPECT_EQ(ParseInteger("19", 0, 100), 19);
    EXPECT_EQ(ParseInteger("-1", -1, 100), -1);
    EXPECT_EQ(ParseInteger("101", 0, 100), std::nullopt);
    EXPECT_EQ(ParseInteger("1x", 0, 100), std::nullopt);
    EXPECT_EQ(ParseInteger("", 0, 100), std::nullopt);
    EXPECT_EQ(ParseInteger("99999999999999999999", 0, 100), std::nullopt);
}

}  // namespace
}  // namespace ombrix::server
