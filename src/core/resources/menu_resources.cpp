#include "core/resources/menu_resources.h"

#include "core/resources/control_ids.h"

namespace ombrix::resources {
namespace {

// The texts are placeholders; the tray icon writes the real ones each time the menu opens.
constexpr MenuItemTemplate kTrayItems[] = {
    {kIdTrayShowWindow, "111", false},
    {kIdTrayHideWindow, "222", false},
    {0, "", true},
    {kIdTrayDisconnect, "3333", false},
};

constexpr MenuTemplate kTray{kTrayMenu, "TRAYMENY", kTrayItems};

}  // namespace

const MenuTemplate* FindMenuTemplate(int id)
{
    return id == kTrayMenu ? &kTray : nullptr;
}

}  // namespace ombrix::resources
