// The main window's small texts without the window: the elapsed-time clock and the public
// address taken from the lookup page's reply.

#include "core/session/elapsed_clock.h"
#include "core/session/public_address.h"

#include <gtest/gtest.h>

namespace ombrix::session {
namespace {

// The text after so many ticks, across the minute, the hour and the day.
TEST(ElapsedClock, CountsUpAndWrapsAfterADay)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "00:00:00"},     {1, "00:00:01"},     {59, "00:00:59"},
        {60, "00:01:00"},    {3599, "00:59:59"},  {3600, "01:00:00"},
        {86399, "23:59:59"}, {86400, "00:00:00"}, {86401, "00:00:01"},
    };
    for (const auto& [ticks, text] : cases) EXPECT_EQ(ElapsedClock::AfterTicks(ticks).Text(), text);
}

TEST(PublicAddress, TextBetweenTheFirstBracketAfterTheFirstByteAndTheNext)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x[203.0.113.7]y", "203.0.113.7"},
        {"[203.0.113.7]", ""},  // a bracket in the first byte is not looked at
        {"[a][203.0.113.7]", "203.0.113.7"},
        {"ip [10.0.0.1", "10.0.0.1"},  // no closing bracket: to the end
        {"no address here", ""},
        {"", ""},
        {"x[" + std::string(60, '9') + "]", std::string(49, '9')},
    };
    for (const auto& [body, address] : cases)
        EXPECT_EQ(PublicAddressFromReply(body), address) << body;
}

}  // namespace
}  // namespace ombrix::session
