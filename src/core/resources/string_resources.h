#pragma once
// The program's string table: 101, the text of the main window's system-menu item that opens
// the About box (the service's web address, with an access key).

#include <string_view>

namespace ombrix::resources {

inline constexpr int kAboutMenuString = 101;

// The string with that number, or an empty text.
std::string_view LoadResourceString(int id);

}  // namespace ombrix::resources
