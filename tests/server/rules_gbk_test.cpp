#include "server/rules/gbk.h"

#include "core/common/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

struct GbkCase
{
    std::string utf8;
    std::string gbkHex;
};

TEST(Gbk, ConvertsUtf8AndReplacesWhatGbkCannotHold)
{
    const GbkCase cases[] = {
        {"", ""},
        {"VIP", "564950"},
        {"游戏加速包", "d3cecfb7bcd3cbd9b0fc"},
        {"VIP专线", "564950d7a8cfdf"},
        {"您的IP是：", "c4fab5c44950cac7a3ba"},
        {"a\xF0\x9F\x98\x80"
         "b",
         "613f62"},  // an emoji has no GBK form
        {"a\xFF"
         "b",
         "613f62"},  // not UTF-8
        {"a\xE6\xB8"
         "b",
         "613f62"},          // cut-off sequence followed by more text
        {"\xE6\xB8", "3f"},  // cut-off sequence at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gbkHex);
        EXPECT_EQ(common::ToHex(Utf8ToGbk(c.utf8)), c.gbkHex);
    }
}

}  // namespace
}  // namespace ombrix::server
