/*
 * Pins the rounding of dialog units to pixels, then checks the resource tables that depend on it.
 * Single lengths and whole rectangles come first; the dialog templates are then looked up by id
 * and their rectangles go through the same MapDialogRect, so a change in rounding shows in both
 * tests. The tray menu and the strings are looked up by id in the same way. The tests share no
 * state and may run in any order.
 */
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/resources/dialog_units.h"
#include "core/resources/menu_resources.h"
#include "core/resources/string_resources.h"

#include <gtest/gtest.h>

#include <set>

namespace ombrix::resources {
namespace {

TEST(DialogUnits, UseTheBaseUnitsOfAnEightPointFont)
{
    // The values fit units * 6 / 4 across and units * 13 / 8 down, with halves rounded away from
    // zero: 235 gives 352.5, so 353, and -4 down gives -6.5, so -7.
    const struct
    {
        int units;
        int x;
        int y;
    } cases[] = {{0, 0, 0},       {4, 6, 7},       {8, 12, 13}, {1, 2, 2},
                 {235, 353, 382}, {148, 222, 241}, {-4, -6, -7}};
    for (const auto& c : cases) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
    }
    // Edges are converted each on its own.
    EXPECT_EQ(MapDialogRect({51, 69, 120, 18}), (PixelRect{77, 112, 180, 29}));
    // The height is the distance between the converted edges: 94 gives 152.75, so 153, and 94 + 17
    // = 111 gives 180.375, so 180, which leaves 27. Converting 17 alone would give 28.
    EXPECT_EQ(MapDialogRect({51, 94, 120, 17}), (PixelRect{77, 153, 180, 27}));
    EXPECT_EQ(MapDialogRect({0, 0, 235, 148}), (PixelRect{0, 0, 353, 241}));
    EXPECT_EQ(MapDialogRect({0, 0, 522, 381}), (PixelRect{0, 0, 783, 619}));
}

TEST(Resources, HoldTheFiveDialogTemplates)
{
    const struct
    {
        int id;
        int controls;
        PixelRect size;
    } cases[] = {{kAboutDialog, 4, {0, 0, 353, 89}},
                 {kMainDialog, 25, {0, 0, 783, 619}},
                 {kLoginDialog, 11, {0, 0, 353, 241}},
                 {kServerListDialog, 5, {0, 0, 465, 271}},
                 {kGameListDialog, 3, {0, 0, 416, 189}}};
    for (const auto& c : cases) {
        const DialogTemplate* t = resources::FindDialogTemplate(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_EQ(t->id, c.id);
        EXPECT_EQ(static_cast<int>(t->controls.size()), c.controls) << c.id;
        EXPECT_EQ(MapDialogRect(t->rect), c.size) << c.id;
        std::set<int> ids;
        for (const ControlTemplate& control : t->controls) {
            // Several controls may carry kNoControlId; other ids must not repeat within one
            // dialog. The set is new for each dialog, so two dialogs may share an id.
            if (control.id != kNoControlId) {
                EXPECT_TRUE(ids.insert(control.id).second) << control.id;
            }
        }
    }
    EXPECT_EQ(resources::FindDialogTemplate(101), nullptr);
    EXPECT_EQ(resources::AboutDialogTemplate().caption, "OMBRIX");
    EXPECT_TRUE(resources::AboutDialogTemplate().style & kCaption);
    EXPECT_FALSE(resources::LoginDialogTemplate().style & kCaption);
}

TEST(Resources, HoldTheTrayMenuAndTheAboutString)
{
    const resources::MenuTemplate* menu = resources::FindMenuTemplate(kTrayMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->popupName, "TRAYMENY");
    ASSERT_EQ(menu->items.size(), 4u);
    EXPECT_EQ(menu->items[0].id, kIdTrayShowWindow);
    EXPECT_EQ(menu->items[1].id, kIdTrayHideWindow);
    EXPECT_TRUE(menu->items[2].separator);
    EXPECT_EQ(menu->items[3].id, kIdTrayDisconnect);
    EXPECT_EQ(menu->items[3].text, "3333");
    EXPECT_EQ(resources::FindMenuTemplate(128), nullptr);
    EXPECT_FALSE(resources::LoadResourceString(kAboutMenuString).empty());
    // An unknown string id gives an empty text, where the unknown dialog and menu ids give a null
    // pointer.
    EXPECT_TRUE(resources::LoadResourceString(102).empty());
}

}  // namespace
}  // namespace ombrix::resources
