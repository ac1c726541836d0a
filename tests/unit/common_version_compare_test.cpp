/*
 * Checks how dotted version numbers are ordered and when one counts as older. CompareVersions
 * gives an order or nothing, and IsOlderVersion is expected to say no when either side is not a
 * version, so a malformed string does not announce an update.
 */
#include "core/common/version_compare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix::common {
namespace {

struct CompareCase
{
    std::string a;
    std::string b;
    // Empty means that the two cannot be compared, because at least one is not a dotted number.
    std::optional<int> order;
};

TEST(VersionCompare, OrdersDottedNumbers)
{
    // Parts are compared as numbers, so 5.10 is above 5.9 and 05 equals 5. Missing parts count as
    // zero, which makes 1 equal to 1.0.0.0. The twenty-digit parts exceed 64 bits and must still
    // be ordered correctly, so a comparison through a built-in integer would fail.
    const CompareCase cases[] = {
        {"5.5", "5.5.0", 0},
        {"5.5.0.1", "5.5.0.1", 0},
        {"5.4.9", "5.5", -1},
        {"5.5", "5.4.9", 1},
        {"5.5", "5.5.0.1", -1},
        {"5.10", "5.9", 1},
        {"05.5", "5.5", 0},
        {"1", "1.0.0.0", 0},
        {"99999999999999999999.1", "99999999999999999999.2", -1},
        {"100000000000000000000", "99999999999999999999", 1},
        {"", "5.5", std::nullopt},
        {"5.5", "", std::nullopt},
        {"5.x", "5.5", std::nullopt},
        {"5..5", "5.5", std::nullopt},
        {"5.5.", "5.5", std::nullopt},
        {".5", "5.5", std::nullopt},
        {"-1", "5.5", std::nullopt},
        {"5.5 ", "5.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        const auto order = CompareVersions(c.a, c.b);
        ASSERT_EQ(order.has_value(), c.order.has_value());
        if (order) {
            // Reduces the result to -1, 0 or 1, so the test depends on its sign and not its size:
            // 2 would give 1 - 0 = 1.
            EXPECT_EQ((*order > 0) - (*order < 0), *c.order);
        }
    }
}

struct UpdateCase
{
    std::string client;
    std::string release;
    bool update;
};

TEST(VersionCompare, OlderOnlyWhenBothAreVersions)
{
    const UpdateCase cases[] = {
        {"5.5", "5.5.0.1", true},        {"5.4.9", "5.5", true},     {"5.5.0.1", "5.5.0.1", false},
        {"5.5.0.1.0", "5.5.0.1", false}, {"5.6", "5.5.0.1", false},  {"", "5.5.0.1", false},
        {"beta", "5.5.0.1", false},      {"5.5a", "5.5.0.1", false}, {"1.0", "", false},
        {"1.0", "next", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("client " + c.client + " release " + c.release);
        EXPECT_EQ(IsOlderVersion(c.client, c.release), c.update);
        // Ties the two functions together: a string is a dotted version exactly when it can be
        // compared with itself.
        EXPECT_EQ(IsDottedVersion(c.client), CompareVersions(c.client, c.client).has_value());
    }
}

}  // namespace
}  // namespace ombrix::common
