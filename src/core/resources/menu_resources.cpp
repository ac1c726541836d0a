#include "core/resources/menu_resources.h"

namespace ombrix::resources {
namespace {

// The texts are placeholders; the tray icon writes the real ones each time the menu opens.
constexpr MenuItemTemplate kTrayItems[] = {
    {32779, "111", false},
    {32780, "222", false},
    {0, "", true},
    {32776, "3333", false},
};

constexpr MenuTemplate kTray{kTrayMenu, "TRAYMENY", kTrayItems};

}  // namespace

const MenuTemplate* FindMenuTemplate(int id)
{
    return id == kTrayMenu ? &kTray : nullptr;
}

}  // namespace ombrix::resources
