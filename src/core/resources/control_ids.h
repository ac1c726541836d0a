#pragma once
// The identifiers of the dialogs' controls and of the tray menu's commands. A control keeps its
// number in every window it appears in, so one number may have a name for each of them (1036
// is the login window's home page, the main window's contact page and the server list's close
// button). Names follow the control identifiers, whose words are also the skin's button keys
// ("IDC_BUTTON_LOGIN" is kIdcButtonLogin).

namespace ombrix::resources {

// Standard command identifiers, also the dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Controls that several windows share.
inline constexpr int kIdcButtonClose = 1012;
inline constexpr int kIdcButtonMinize = 1013;
inline constexpr int kIdcListServers = 1003;  // the server list; hidden in the main window

// Login window (dialog 129).
inline constexpr int kIdcEditUsername = 1007;
inline constexpr int kIdcButtonLogin = 1008;
inline constexpr int kIdcEditPassword = 1009;
inline constexpr int kIdcCheckRemember = 1011;
inline constexpr int kIdcStaticLoginStatus = 1014;
inline constexpr int kIdcButtonRegist = 1020;
inline constexpr int kIdcButtonFindPassword = 1021;
inline constexpr int kIdcHome = 1036;
inline constexpr int kIdcCzOnline = 1046;  // skin key "cz_online"

// Main window (dialog 102).
inline constexpr int kIdcStaticStatus = 1004;
inline constexpr int kIdcButtonDisconn = 1016;
inline constexpr int kIdcButtonConnect = 1017;
inline constexpr int kIdcGroupNews = 1030;
inline constexpr int kIdcStaticValidity = 1034;
inline constexpr int kIdcEditStartupStatus = 1035;
inline constexpr int kIdcButtonBack = 1036;
inline constexpr int kIdcButtonCz = 1043;
inline constexpr int kIdcStaticBalance = 1044;
inline constexpr int kIdcProgressStartup = 1045;
inline constexpr int kIdcButtonHelp = 1046;
inline constexpr int kIdcComboLines = 1048;
inline constexpr int kIdcComboGames = 1049;
inline constexpr int kIdcButtonGamelist = 1051;
inline constexpr int kIdcButtonIplist = 1052;
inline constexpr int kIdcButtonUsercenter = 1054;
inline constexpr int kIdcStaticPublicAddress = 1059;
inline constexpr int kIdcStaticLineChoice = 1060;
inline constexpr int kIdcEditElapsed = 1063;
inline constexpr int kIdcButton5 = 1065;
inline constexpr int kIdcButton6 = 1066;

// Server list (dialog 135).
inline constexpr int kIdcButton1 = 1036;
inline constexpr int kIdcButtonSelectGame = 1043;
inline constexpr int kIdcButtonFlush = 1046;
inline constexpr int kIdcEditRefreshStatus = 1064;

// Game list (dialog 136).
inline constexpr int kIdcButtonGclose = 1056;  // skin key "OnBnClickedButtonGclose"
inline constexpr int kIdcEditSearch = 1061;
inline constexpr int kIdcListGames = 1062;

// About box (dialog 100).
inline constexpr int kIdcAboutLink = 1042;

// Commands of the tray menu (menu 130).
inline constexpr int kIdTrayDisconnect = 32776;
inline constexpr int kIdTrayShowWindow = 32779;
inline constexpr int kIdTrayHideWindow = 32780;

}  // namespace ombrix::resources
