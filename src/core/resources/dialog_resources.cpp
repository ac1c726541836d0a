/*
 * Describes five dialogs as constant data: a table of controls for each window, and a template
 * that joins the table to the window's number, style flags, size, title and font. It is all built
 * at compile time and does not change afterwards, so no set-up call is needed. Callers take a
 * template by reference from its getter or look it up by number with FindDialogTemplate, and both
 * ways lead to the same object.
 */
#include "core/resources/dialog_resources.h"

#include "core/resources/control_ids.h"

namespace ombrix::resources {
namespace {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::kNoControlId;

// The four numbers of a control are left, top, width and height: the OK button {180, 6, 50, 14}
// runs from 180 to 230 in a dialog 235 wide. The two labels share kNoControlId, so a lookup by
// number cannot tell them apart; a label whose text must change at run time needs a number of its
// own.
constexpr ControlTemplate kAboutControls[] = {
    {kNoControlId, ControlKind::Static, 0, {40, 10, 134, 11}, "OMBRIX  Version 5.5"},
    {kNoControlId, ControlKind::Static, 0, {39, 23, 119, 8}, "Copyright (C) 珀汐网络"},
    {kIdOk, ControlKind::PushButton, resources::kDefaultButton, {180, 6, 50, 14}, "OK"},
    // The about box sets the link's text and address from the build settings.
    {kIdcAboutLink, ControlKind::Link, 0, {36, 41, 114, 14}, ""},
};

// The flags give the state before the connection starts: the connect button is shown and is the
// default, while the disconnect button is both hidden and disabled, so both flags must be lifted
// before it can be used. The server list ends at 334 + 188 = 522, the full width of the dialog,
// and cannot grow to the right unless the dialog does.
constexpr ControlTemplate kMainControls[] = {
    {kIdcButtonConnect, ControlKind::PushButton, resources::kDefaultButton, {438, 86, 42, 14}, ""},
    {kIdcButtonDisconn,
     ControlKind::PushButton,
     resources::kHidden | resources::kDisabled,
     {440, 107, 41, 14},
     ""},
    {kIdcListServers,
     ControlKind::ListView,
     resources::kReportMode | resources::kHidden,
     {334, 172, 188, 117},
     ""},
    {kIdcStaticStatus, ControlKind::Static, 0, {5, 306, 259, 16}, ""},
    {kNoControlId, ControlKind::Static, 0, {63, 98, 78, 8}, ""},
    {kIdcStaticValidity, ControlKind::Static, 0, {64, 114, 90, 8}, ""},
    {kIdcEditStartupStatus,
     ControlKind::Edit,
     resources::kAutoHScroll | resources::kHidden,
     {169, 284, 280, 12},
     ""},
    {kIdcButtonBack, ControlKind::PushButton, 0, {336, 45, 57, 14}, ""},
    {kIdcStaticBalance, ControlKind::Static, resources::kHidden, {133, 145, 66, 8}, ""},
    {kIdcProgressStartup, ControlKind::ProgressBar, resources::kHidden, {181, 273, 275, 14}, ""},
    {kIdcGroupNews, ControlKind::GroupBox, resources::kHidden, {7, 161, 143, 139}, ""},
    {kIdcButtonCz, ControlKind::PushButton, 0, {241, 27, 60, 14}, ""},
    {kIdcButtonHelp, ControlKind::PushButton, 0, {317, 28, 50, 14}, ""},
    {kIdcComboLines, ControlKind::ComboBox, 0, {223, 108, 127, 66}, ""},
    {kIdcButtonGamelist, ControlKind::PushButton, 0, {356, 85, 60, 14}, ""},
    {kIdcButtonIplist, ControlKind::PushButton, 0, {356, 102, 59, 14}, ""},
    {kIdcButtonUsercenter, ControlKind::PushButton, 0, {296, 6, 50, 14}, ""},
    {kIdcStaticPublicAddress, ControlKind::Static, 0, {243, 155, 89, 8}, ""},
    {kIdcStaticLineChoice, ControlKind::Static, 0, {243, 169, 87, 8}, ""},
    {kIdcComboGames, ControlKind::ComboBox, 0, {223, 89, 127, 66}, ""},
    {kIdcEditElapsed, ControlKind::Edit, 0, {63, 127, 43, 12}, ""},
    {kIdcButton5, ControlKind::PushButton, 0, {273, 130, 50, 14}, ""},
    {kIdcButton6, ControlKind::PushButton, 0, {335, 134, 50, 14}, ""},
    {kIdcButtonClose, ControlKind::PushButton, 0, {477, 17, 12, 11}, ""},
    {kIdcButtonMinize, ControlKind::PushButton, 0, {459, 17, 11, 11}, ""},
};

// The status line ends at 138 + 8 = 146 of the dialog's 148, so another row below it needs a
// taller dialog in kLogin.
constexpr ControlTemplate kLoginControls[] = {
    {kIdcEditUsername, ControlKind::Edit, resources::kAutoHScroll, {51, 69, 120, 18}, ""},
    {kIdcEditPassword,
     ControlKind::Edit,
     resources::kPassword | resources::kAutoHScroll,
     {51, 94, 120, 17},
     ""},
    {kIdcButtonLogin, ControlKind::PushButton, 0, {121, 18, 90, 24}, ""},
    {kIdcCheckRemember, ControlKind::CheckBox, 0, {52, 121, 8, 8}, ""},
    {kIdcButtonClose, ControlKind::PushButton, 0, {118, 0, 16, 14}, ""},
    {kIdcButtonMinize, ControlKind::PushButton, 0, {99, 0, 16, 14}, ""},
    {kIdcStaticLoginStatus, ControlKind::Static, 0, {3, 138, 225, 8}, ""},
    {kIdcButtonRegist, ControlKind::PushButton, 0, {17, 37, 42, 23}, ""},
    {kIdcButtonFindPassword, ControlKind::PushButton, 0, {0, 25, 42, 14}, ""},
    {kIdcHome, ControlKind::PushButton, 0, {69, 18, 50, 25}, ""},
    {kIdcCzOnline, ControlKind::PushButton, 0, {175, 42, 50, 14}, ""},
};

// The heights leave no slack: the list ends at 18 + 135 = 153, where the select button starts, and
// that button ends at 153 + 14 = 167, the dialog's height. The status field starts hidden because
// its rectangle lies inside the list's.
constexpr ControlTemplate kServerListControls[] = {
    {kIdcListServers,
     ControlKind::ListView,
     resources::kReportMode | resources::kBorder,
     {9, 18, 286, 135},
     ""},
    {kIdcButton1, ControlKind::PushButton, 0, {288, 0, 22, 14}, ""},
    {kIdcButtonSelectGame, ControlKind::PushButton, 0, {121, 153, 50, 14}, ""},
    {kIdcButtonFlush, ControlKind::PushButton, 0, {1, 2, 35, 14}, ""},
    {kIdcEditRefreshStatus,
     ControlKind::Edit,
     resources::kCenterText | resources::kBorder | resources::kHidden,
     {63, 40, 165, 89},
     ""},
};

// With kSorted, a row's position need not follow the order in which games were added, so an index
// into the caller's own list may not match it.
constexpr ControlTemplate kGameListControls[] = {
    {kIdcButtonGclose, ControlKind::PushButton, 0, {256, 0, 20, 14}, ""},
    {kIdcEditSearch, ControlKind::Edit, resources::kAutoHScroll, {59, 11, 114, 12}, ""},
    {kIdcListGames,
     ControlKind::ListBox,
     resources::kSorted | resources::kNotify | resources::kNoIntegralHeight,
     {18, 39, 223, 61},
     ""},
};

// The one template with kCaption and a title. The other four have neither, and their close buttons
// are rows of their control tables.
constexpr DialogTemplate kAbout{
    kAboutDialog,
    resources::kPopup | resources::kCaption | resources::kSystemMenu | resources::kModalFrame,
    {0, 0, 235, 55},
    "OMBRIX",
    "宋体",
    8,
    kAboutControls};
// The one template with kVisible. The control table is passed without a count, so a new row in it
// needs no change here.
constexpr DialogTemplate kMain{
    kMainDialog,      resources::kPopup | resources::kVisible | resources::kSystemMenu,
    {0, 0, 522, 381}, "",
    "MS Sans Serif",  8,
    kMainControls};
constexpr DialogTemplate kLogin{
    kLoginDialog, resources::kPopup, {0, 0, 235, 148}, "", "MS Shell Dlg", 8, kLoginControls};
constexpr DialogTemplate kServerList{kServerListDialog,  resources::kPopup | resources::kSystemMenu,
                                     {0, 0, 310, 167},   "",
                                     "MS Shell Dlg",     8,
                                     kServerListControls};
constexpr DialogTemplate kGameList{
    kGameListDialog, resources::kPopup, {0, 0, 277, 116}, "", "MS Shell Dlg", 8, kGameListControls};

}  // namespace

const resources::DialogTemplate& AboutDialogTemplate()
{
    return kAbout;
}
const resources::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}
const resources::DialogTemplate& LoginDialogTemplate()
{
    return kLogin;
}
const resources::DialogTemplate& ServerListDialogTemplate()
{
    return kServerList;
}
const resources::DialogTemplate& GameListDialogTemplate()
{
    return kGameList;
}

// Returns the address of the same constant that the getter returns, or nullptr for an unknown
// number, which the caller must check for. A new dialog has to join this list as well as get a
// getter, or it cannot be found by number.
const resources::DialogTemplate* FindDialogTemplate(int id)
{
    // The list holds addresses, so no template is copied and the returned pointer outlives the
    // loop.
    for (const DialogTemplate* t : {&kAbout, &kMain, &kLogin, &kServerList, &kGameList}) {
        if (t->id == id) return t;
    }
    return nullptr;
}

}  // namespace ombrix::resources
