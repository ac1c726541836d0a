#pragma once
// Numbers of the window messages, notifications and keys that the windows exchange. They keep
// the values the program has always used, so handlers read the same on every platform.

#include "core/resources/control_ids.h"

#include <cstdint>

namespace ombrix::framework {

inline constexpr unsigned kWmKeyDown = 0x0100;
inline constexpr unsigned kWmCommand = 0x0111;
inline constexpr unsigned kWmUser = 0x0400;

// Private messages.
inline constexpr unsigned kWmNetCheckDone = kWmUser + 0x65;  // 0x465
inline constexpr unsigned kWmRefreshDone = kWmUser + 0x66;   // 0x466
// Progress of a refresh: wParam lines measured, lParam all lines (posted, not sent).
inline constexpr unsigned kWmRefreshProgress = kWmUser + 0x67;  // 0x467
// The elapsed-time worker's tick: wParam the seconds counted, lParam the connection it counts.
inline constexpr unsigned kWmElapsedTick = kWmUser + 0x68;
// The server list's burst has stored the loss and jitter of its lines (sent, no parameters).
inline constexpr unsigned kWmBurstDone = kWmUser + 0x69;
// A dial's worker asks whether a slow line is dialled (sent; the result 1 for yes).
inline constexpr unsigned kWmConfirmSlowLine = kWmUser + 0x6A;
// A dial's worker tells the user, before the dial, what keeps it from being what was asked
// for (sent; lParam a const std::string* holding the text, valid during the send).
inline constexpr unsigned kWmWarnBeforeDial = kWmUser + 0x6B;
// A worker's failure for the window to show (sent; lParam a const common::Failure*, valid
// during the send); the result 1 when the window took it, 0 when the worker shows it itself.
inline constexpr unsigned kWmShowFailure = kWmUser + 0x6C;
// The second parameter of kWmNetCheckDone that the main window takes as its ready message.
inline constexpr std::intptr_t kReadyParam = 12;

// System commands of a window's system menu; the low four bits are the system's own.
inline constexpr unsigned kWmSysCommand = 0x0112;
inline constexpr unsigned kIdmAbout = 16;

// Virtual key codes carried by kWmKeyDown.
inline constexpr std::uintptr_t kVkReturn = 0x0D;
inline constexpr std::uintptr_t kVkEscape = 0x1B;

// Standard command identifiers and dialog results.
using resources::kIdCancel;
using resources::kIdOk;

// Notification codes carried in the high word of kWmCommand's first parameter.
enum class Notification : unsigned
{
    Clicked = 0,           // button clicked, menu command
    SelectionChanged = 1,  // list box or combo box selection changed by the user
    EditChanged = 0x300,   // edit text changed
};

inline constexpr std::uintptr_t MakeCommandParam(int id, Notification code)
{
    return (static_cast<std::uintptr_t>(static_cast<unsigned>(code)) << 16) |
           (static_cast<std::uintptr_t>(id) & 0xFFFFu);
}

}  // namespace ombrix::framework
