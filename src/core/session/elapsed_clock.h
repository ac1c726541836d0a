#pragma once
// The connection time the main window shows: hours, minutes and seconds after so many
// one-second ticks, the hours wrapping after 23.

#include <cstdint>
#include <string>

namespace ombrix::session {

struct ElapsedClock
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    // "HH:MM:SS".
    std::string Text() const;

    // The clock after `ticks` ticks from zero.
    static ElapsedClock AfterTicks(std::uint64_t ticks);

    bool operator==(const ElapsedClock&) const = default;
};

inline constexpr const char* kElapsedZeroText = "00:00:00";

}  // namespace ombrix::session
