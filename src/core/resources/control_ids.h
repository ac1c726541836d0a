#pragma once
// The identifiers of the dialogs' controls and of the tray menu's commands. A control keeps its
// number in every window it appears in, so one number may have a name for each of them (1036
// is the login window's home page, the main window's contact page and the server list's close
// button). Names follow the control identifiers, whose words are also the skin's button keys
// ("IDC_BUTTON_LOGIN" is kIdcButtonLogin).

namespace ombrix::resources {

// Standard command identifiers, also the dialog results.
enum CommandId : int
{
    kIdOk = 1,
    kIdCancel = 2,
};

// The dialogs' controls, by window.
enum ControlId : int
{
    // Controls that several windows share.
    kIdcButtonClose = 1012,
    kIdcButtonMinize = 1013,
    kIdcListServers = 1003,  // the server list; hidden in the main window

    // Login window (dialog 129).
    kIdcEditUsername = 1007,
    kIdcButtonLogin = 1008,
    kIdcEditPassword = 1009,
    kIdcCheckRemember = 1011,
    kIdcStaticLoginStatus = 1014,
    kIdcButtonRegist = 1020,
    kIdcButtonFindPassword = 1021,
    kIdcHome = 1036,
    kIdcCzOnline = 1046,  // skin key "cz_online"

    // Main window (dialog 102).
    kIdcStaticStatus = 1004,
    kIdcButtonDisconn = 1016,
    kIdcButtonConnect = 1017,
    kIdcGroupNews = 1030,
    kIdcStaticValidity = 1034,
    kIdcEditStartupStatus = 1035,
    kIdcButtonBack = 1036,
    kIdcButtonCz = 1043,
    kIdcStaticBalance = 1044,
    kIdcProgressStartup = 1045,
    kIdcButtonHelp = 1046,
    kIdcComboLines = 1048,
    kIdcComboGames = 1049,
    kIdcButtonGamelist = 1051,
    kIdcButtonIplist = 1052,
    kIdcButtonUsercenter = 1054,
    kIdcStaticPublicAddress = 1059,
    kIdcStaticLineChoice = 1060,
    kIdcEditElapsed = 1063,
    kIdcButton5 = 1065,
    kIdcButton6 = 1066,

    // Server list (dialog 135).
    kIdcButton1 = 1036,
    kIdcButtonSelectGame = 1043,
    kIdcButtonFlush = 1046,
    kIdcEditRefreshStatus = 1064,

    // Game list (dialog 136).
    kIdcButtonGclose = 1056,  // skin key "OnBnClickedButtonGclose"
    kIdcEditSearch = 1061,
    kIdcListGames = 1062,

    // About box (dialog 100).
    kIdcAboutLink = 1042,
};

// Commands of the tray menu (menu 130).
enum TrayCommand : int
{
    kIdTrayDisconnect = 32776,
    kIdTrayShowWindow = 32779,
    kIdTrayHideWindow = 32780,
};

}  // namespace ombrix::resources
