#pragma once
// The main window's line state: the line of the last successful connection, how the next
// connection takes its line, and the catalogue record the connect command resolved. The client
// state holds one of each (client_state.h).

#include <cstddef>
#include <string>

namespace ombrix::session {

// How the next connection takes its line.
enum class LineChoice : int
{
    NotReady = -1,  // the lines are being read: connect does nothing
    FromList = 0,   // the line box's line, resolved in the catalogue
    FromLast = 1,   // the line of the last connection (user.dat), until the user picks one
};

inline constexpr std::size_t kLastLineAddressUnits = 49;
inline constexpr std::size_t kLastLineNameUnits = 99;

struct LastLineRecord
{
    std::string address;
    std::string name;

    bool operator==(const LastLineRecord&) const = default;
};

}  // namespace ombrix::session
