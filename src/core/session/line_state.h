#pragma once
// The main window's line state: the line of the last successful connection, how the next
// connection takes its line, and the catalogue record the connect command resolved. The client
// state holds one of each (client_state.h).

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

    bool operator==(const LastLineRecord&) const = default;
};

}  // namespace ombrix::session
