#pragma once
// The main window's line state, process-wide: the line of the last successful connection, how
// the next connection takes its line, and the catalogue record the connect command resolved.
// All are zero or empty at process start; the main window sets LineChoice when it starts. Used
// on the user-interface thread only.

#include <cstddef>
#include <string>

namespace ombrix::session {

inline constexpr int kLineNotReady = -1;
inline constexpr int kLineFromList = 0;
inline constexpr int kLineFromLast = 1;

inline constexpr std::size_t kLastLineAddressUnits = 49;
inline constexpr std::size_t kLastLineNameUnits = 99;

struct LastLineRecord
{
    std::string address;
    std::string name;
};

LastLineRecord& LastLine();
int& LineChoice();
int& ChosenLine();  // index into ServerTable; -1 when the last command resolved none

}  // namespace ombrix::session
