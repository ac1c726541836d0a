// The order of the names people read: Latin before Chinese, Chinese by pinyin, and a total
// order in which only identical texts are equal.

#include "core/platform/text_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrix::platform {
namespace {

TEST(TextCollation, LatinFirstThenChineseByPinyin)
{
    // Case comes after the letters (Counter before cs). In code point order 剑 (U+5251) comes
    // before 穿 (U+7A7F); by reading chuan comes first.
    const std::vector<std::string> expected = {"1942",       "Counter",  "cs",    "CS",
                                               "CS反恐精英", "穿越火线", "剑网3", "街头篮球",
                                               "绝地求生",   "英雄联盟"};
    for (std::size_t shift = 0; shift < expected.size(); ++shift) {
        std::vector<std::string> names = expected;
        std::rotate(names.begin(), names.begin() + static_cast<long>(shift), names.end());
        std::reverse(names.begin(), names.end());
        std::sort(names.begin(), names.end(), CollatesBefore);
        EXPECT_EQ(names, expected) << shift;
    }
}

TEST(TextCollation, OnlyIdenticalTextsAreEqual)
{
    struct Case
    {
        std::string a;
        std::string b;
    };
    const Case cases[] = {
        {"a", "A"},
        {"", "a"},
        {"e\xCC\x81", "\xC3\xA9"},  // é decomposed and composed: equal to ICU, not here
        {"剑网3", "剑网３"},
        {"\xFF", "\xFE"},  // not UTF-8
    };
    for (const Case& c : cases) {
        const int forward = CompareCollated(c.a, c.b);
        const int backward = CompareCollated(c.b, c.a);
        EXPECT_NE(forward, 0) << c.a << " / " << c.b;
        EXPECT_EQ(forward<0, backward> 0) << c.a << " / " << c.b;
        EXPECT_EQ(CompareCollated(c.a, c.a), 0);
    }
}

}  // namespace
}  // namespace ombrix::platform
