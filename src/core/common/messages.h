#pragma once
// Every text the core gives the user: the message boxes with their icons and failure codes,
// and the status line texts. The windows and the command line show them as they stand.

#include <string_view>

namespace ombrix::common {

enum class MessageIcon
{
    None,
    Error,
    Warning,
    Information,
    Question
};
enum class MessageButtons
{
    Ok,
    YesNo,
    YesNoCancel
};
enum class MessageAnswer
{
    Ok,
    Yes,
    No,
    Cancel
};

enum class FailureCode
{
    None,
    // Server catalogue
    CannotReachService,
    CacheUnreadable,
    DownloadFailed,
    // Data files
    GameFileUnreadable,
    RouteFileUnreadable,
    UserFileMissing,
    // Account check
    CannotConnect,
    BadReply,
    WrongPassword,
    Rejected,
    TooManyAttempts,
    // Connect command and dialer
    AlreadyOnline,
    Expired,
    CreateEntryFailed,
    DialFailed,
    // Program update
    UpdaterUnreachable,
    UpdaterDownloadFailed,
    UpdaterFileFailed,
    UpdaterNotTrusted,
    UpdaterNotStarted,
    // Start-up
    UnsafeProgramFolder,
};

// A message box: its code, text and icon.
struct Message
{
    FailureCode code;
    std::string_view text;
    MessageIcon icon;
};

// Start-up: the per-user program folder, or a file in it, could be changed by someone other
// than the user. Prefix, the path, suffix; the program does not start.
inline constexpr std::string_view kUnsafeProgramFolderPrefix = "程序文件夹不安全：";
inline constexpr std::string_view kUnsafeProgramFolderSuffix =
    " 不属于当前用户或可被他人写入，程序无法启动。";

// Server catalogue
inline constexpr Message kCannotReachServiceMessage{
    FailureCode::CannotReachService, "无法访问服务器。\n请再次运行该程序。", MessageIcon::None};
inline constexpr Message kCacheUnreadableMessage{
    FailureCode::CacheUnreadable, "程序文件加载错误请重新下载程序！\n", MessageIcon::None};
inline constexpr Message kDownloadFailedMessage{
    FailureCode::DownloadFailed, "错误发生在与服务器通信，请检查网络信息！\n", MessageIcon::None};
inline constexpr std::string_view kUpdatingStatus = "正在进行更新网络信息...";
inline constexpr std::string_view kFirstRunStatus = "正在进行第一次运行网络检测...";

// Data files: the main window and the game list name glist.dat differently.
inline constexpr Message kMainWindowGameFileMessage{
    FailureCode::GameFileUnreadable, "程序文件G加载错误请重新下载程序！\n", MessageIcon::None};
inline constexpr Message kGameListGameFileMessage{
    FailureCode::GameFileUnreadable, "程序文件加载错误请重新下载程序！\n", MessageIcon::None};
inline constexpr Message kRouteFileMessage{
    FailureCode::RouteFileUnreadable, "程序文件2加载错误请重新下载程序！\n", MessageIcon::None};

// The main window's start: no user.dat for the game tier, and the line box's placeholder.
inline constexpr Message kChooseGameMessage{FailureCode::UserFileMissing, "请选择游戏后加速！\n",
                                            MessageIcon::None};
inline constexpr std::string_view kDetectingLinesText = "正在检测最快网络节点......";

// The product's name, as the desktop shortcut and the boxes' caption show it.
inline constexpr std::string_view kProductName = "珀汐";

// Main window: its start and the line choice texts.
inline constexpr std::string_view kLoggedInStatus = "成功登录";
inline constexpr std::string_view kReadingLinesText = "正在读取IP列表";
inline constexpr std::string_view kReadingLinesWorkerText = "正在读取ip列表...";
inline constexpr std::string_view kLinesReadText = "读取ip完成";
// The catalogue could not be loaded this run: the window offers what it has.
inline constexpr std::string_view kLinesFailedText = "读取ip列表失败，请重新登录后再试";
inline constexpr std::string_view kAutoLineChoiceText = "自动选择速度最快节点";
inline constexpr std::string_view kManualLineChoiceText = "手动选择节点";
// The main window's system menu (a right click on its free surface).
inline constexpr std::string_view kMinimiseMenuText = "最小化(&N)";
inline constexpr std::string_view kCloseMenuText = "关闭(&C)";
// The line box holds a text that names no line (typed into it): nothing is dialled.
inline constexpr std::string_view kUnknownLineStatus = "没有这条线路，请从列表中选择线路";

// Server list: columns, rows, the choice and the refresh.
inline constexpr std::string_view kServerNameColumn = "服务器名";
inline constexpr std::string_view kRoundTripColumn = "连接时间";
inline constexpr std::string_view kServerStatusColumn = "服务状态";
inline constexpr std::string_view kLastLineRowPrefix = "上次连接线路：";
inline constexpr std::string_view kNoPingText = "防PING";
inline constexpr const char* kRoundTripFormat = "%d ms";
inline constexpr std::string_view kReachableText = "可连接";
inline constexpr std::string_view kUnreachableText = "无法连接";
inline constexpr std::string_view kChooseServerText = "请选择加速服务器!";
inline constexpr std::string_view kWarningCaption = "警告";
// The refusal: prefix, the account's service name, suffix.
inline constexpr std::string_view kTierRefusedPrefix = "您的账号服务类型:";
inline constexpr std::string_view kTierRefusedSuffix =
    "不能登录VIP线路，请选择其他线路，或者到官方网站购买服务！";
inline constexpr std::string_view kRefreshingText = "正在进行刷新PING值计算请稍后......";
// Lines measured so far, of all lines.
inline constexpr const char* kRefreshProgressFormat = "已测量 %zu/%zu 条线路，请稍后......";
inline constexpr std::string_view kRefreshDoneText = "PING值计算完成";
// A refresh asked for while the login's measurement or another refresh still runs.
inline constexpr std::string_view kRefreshBusyText = "正在测速，请稍后再刷新";
// The burst that follows a refresh: its two columns and its note in the status box.
inline constexpr std::string_view kLossColumn = "丢包";
inline constexpr std::string_view kJitterColumn = "抖动";
inline constexpr const char* kLossFormat = "%d%%";
inline constexpr std::string_view kNoFigureText = "-";
inline constexpr std::string_view kBurstRunningText = "正在测量丢包和抖动…";
// The line box: the loss after a line's round-trip.
inline constexpr const char* kLineLossFormat = " · 丢包 %d%%";

// Login window
inline constexpr std::string_view kClientTitle = "珀汐网络加速器";
inline constexpr std::string_view kEnterUserNameText = "请输入用户名";
inline constexpr std::string_view kEnterPasswordText = "请输入密码";
inline constexpr std::string_view kLoggingInStatus = "正在登陆..";
inline constexpr std::string_view kNetCheckDoneStatus = "网络检测完成，请登录";

// Account check
inline constexpr std::string_view kWelcomeText = "欢迎使用珀汐网络加速器";
inline constexpr std::string_view kAcceptedText = "欢迎登陆";
inline constexpr Message kCannotConnectMessage{FailureCode::CannotConnect, "无法连接验证服务器.\n",
                                               MessageIcon::Error};
inline constexpr Message kBadReplyMessage{FailureCode::BadReply,
                                          "没有返回正确的信息!\n验证信息错误", MessageIcon::Error};
inline constexpr Message kWrongPasswordMessage{FailureCode::WrongPassword, "用户名或密码错误",
                                               MessageIcon::Error};
inline constexpr Message kRejectedMessage{FailureCode::Rejected, "请重新登录用户名和密码",
                                          MessageIcon::Error};
// The service refused the check for now (HTTP 429): too many failed checks of the account, or
// too many checks from this address.
inline constexpr Message kTooManyAttemptsMessage{FailureCode::TooManyAttempts,
                                                 "尝试次数过多，请稍后再试", MessageIcon::Error};
inline constexpr std::string_view kNoServiceName = "未开通任何服务";

// Program update: the login window shows the status, runs the download and ends the program.
// A file that fails its check, or that could not be started, is reported as a failed download.
inline constexpr std::string_view kUpdateOfferedStatus = "服务器有可以更新程序...";
// An update offer that this install cannot take by download.
inline constexpr std::string_view kUpdateByPackageStatus = "发现新版本，请通过系统软件包更新";
inline constexpr Message kUpdaterUnreachableMessage{FailureCode::UpdaterUnreachable,
                                                    "下载网址出错.", MessageIcon::Error};
inline constexpr Message kUpdaterDownloadFailedMessage{FailureCode::UpdaterDownloadFailed,
                                                       "下载数据失败.", MessageIcon::Error};
inline constexpr Message kUpdaterFileFailedMessage{FailureCode::UpdaterFileFailed, "无法建立文件.",
                                                   MessageIcon::Error};
inline constexpr Message kUpdaterNotTrustedMessage{FailureCode::UpdaterNotTrusted, "下载数据失败.",
                                                   MessageIcon::Error};
inline constexpr Message kUpdaterNotStartedMessage{FailureCode::UpdaterNotStarted, "下载数据失败.",
                                                   MessageIcon::Error};

// Connect command
inline constexpr Message kAlreadyOnlineMessage{FailureCode::AlreadyOnline,
                                               "您的账号已经登录了加速服务器，请联系在线客服！",
                                               MessageIcon::None};
inline constexpr std::string_view kSlowLineQuestion =
    "该线路可能会导致您的网速慢，建议选择其他快速线路！你是否坚连接该线路";
inline constexpr Message kExpiredMessage{FailureCode::Expired, "用户已经过期,请点击在线充值！",
                                         MessageIcon::None};
inline constexpr std::string_view kExpiredStatus = "用户已经过期，请购买服务！";
inline constexpr std::string_view kConnectingStatus = "正在连接...";
inline constexpr std::string_view kConnectFailedStatus = "连接失败.";
inline constexpr std::string_view kDisconnectedStatus = "连接断开";
inline constexpr std::string_view kGameLockedText =
    "已经启动加速，无法修改游戏！确定修改，请先停止加速！";
inline constexpr std::string_view kLineLockedText =
    "已经启动加速，无法修改IP！确定修改，请先停止加速！";

// The notification-area icon: its tooltip and balloon, and its menu.
inline constexpr std::string_view kTrayToolTip = "已连接服务器";
// The connection dropped and the same line is dialled again: the status line (with the
// number of the try), the tray's tooltip meanwhile, and the status line and balloon after it.
inline constexpr const char* kReconnectingStatusFormat = "连接中断，正在重新连接（第 %d 次）…";
inline constexpr std::string_view kReconnectingToolTip = "正在重新连接";
inline constexpr std::string_view kReconnectedStatus = "已重新连接";
inline constexpr std::string_view kTrayBalloonText = "已连接服务器";
inline constexpr std::string_view kTrayBalloonTitle = "珀汐";
inline constexpr std::string_view kTrayShowWindowText = "显示窗口";
inline constexpr std::string_view kTrayHideWindowText = "缩小窗口";
inline constexpr std::string_view kTrayDisconnectText = "断开连接";

// The connected line: the main window's chart and the tray's tooltip while connected. "—" where
// there is no figure (the newest request was lost, nothing answered yet).
inline constexpr std::string_view kLineChartTitle = "线路延迟";
inline constexpr std::string_view kChartMinuteText = "60 秒";
inline constexpr std::string_view kChartFiveMinutesText = "5 分钟";
inline constexpr std::string_view kChartNowText = "现在";
inline constexpr const char* kChartAgoFormat = "%s前";  // the left end: "60 秒前"
inline constexpr const char* kChartAxisFormat = "%d ms";
inline constexpr const char* kCurrentRoundTripFormat = "当前 %s";
inline constexpr const char* kMeanRoundTripFormat = "平均 %s";
inline constexpr const char* kMonitorLossFormat = "丢包 %s";
inline constexpr std::string_view kNoMonitorFigureText = "—";
// The tooltip: kTrayToolTip, the round trip ("32 ms" or "— ms") and the loss in whole per cent.
inline constexpr const char* kTrayFiguresFormat = "%s · %s ms · 丢包 %d%%";

// The remembered password's entry in the desktop's keyring, followed by the user name.
inline constexpr std::string_view kSavedPasswordLabel = "珀汐 记住的密码: ";

// The news pane where the browser engine cannot run: a link to the news page.
inline constexpr std::string_view kNewsLinkText = "最新消息";
// Under the link, where the news page itself could not be loaded.
inline constexpr std::string_view kNewsFailedText = "新闻暂时无法加载，请稍后再试";

// Dialer: the entry could not be written, or the dial failed with one of these texts.
inline constexpr Message kCreateEntryFailedMessage{
    FailureCode::CreateEntryFailed, "Failed to create SurrogateConnection!", MessageIcon::Error};
inline constexpr std::string_view kDialInProgressText =
    "由于在连这个操作之前，可能已连接了另一个连接，但没有正常有效断开关闭。"
    "现在请您重新启动计算机才能解决此问题";
inline constexpr std::string_view kAuthenticationFailedText = "账号异常，请联系客服！";
inline constexpr std::string_view kDialFailedText = "连接错误请选择其他线路连接";

}  // namespace ombrix::common
