#pragma once
// The program's menu templates: 130, the notification icon's menu.

#include <span>
#include <string_view>

namespace ombrix::resources {

inline constexpr int kTrayMenu = 130;

struct MenuItemTemplate
{
    int id = 0;  // 0 for a separator
    std::string_view text;
    bool separator = false;
};

struct MenuTemplate
{
    int id = 0;
    std::string_view popupName;  // the one pop-up of the menu
    std::span<const MenuItemTemplate> items;
};

// The menu with that number, or nullptr.
const MenuTemplate* FindMenuTemplate(int id);

}  // namespace ombrix::resources
