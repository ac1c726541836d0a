/*
 * Checks ToHex and FromHex against fixed byte strings, including a round trip, and checks that
 * malformed input gives std::nullopt, which stays distinct from the empty string that empty input
 * yields.
 */
#include "core/common/hex.h"

#include <gtest/gtest.h>

namespace ombrix::common {
namespace {

TEST(Hex, BytesBecomeLowercaseDigitPairs)
{
    EXPECT_EQ(ToHex(""), "");
    // The explicit length 4 keeps the leading NUL, where a plain literal would end at once.
    EXPECT_EQ(ToHex(std::string_view("\x00\x0f\xa5\xff", 4)), "000fa5ff");
}

TEST(Hex, DigitsOfEitherCaseReadBack)
{
    EXPECT_EQ(FromHex(""), std::string());
    EXPECT_EQ(FromHex("000fA5ff"), std::string("\x00\x0f\xa5\xff", 4));
    EXPECT_EQ(FromHex(ToHex("secret")), "secret");
}

TEST(Hex, OddLengthOrOtherCharactersAreRefused)
{
    EXPECT_EQ(FromHex("abc"), std::nullopt);
    EXPECT_EQ(FromHex("0g"), std::nullopt);
    EXPECT_EQ(FromHex(" 0"), std::nullopt);
}

}  // namespace
}  // namespace ombrix::common
