// Opens one window of the shipped skin on a real X display, drives it with real pointer input
// (xdotool) and saves a screenshot:
//   ombrix-skin-showcase --skin login|main|ip|game --data DATA_FOLDER --out FILE.png
// It drags the window by its free surface and checks that it moved, hovers one button until
// its tooltip shows, holds a second one pushed and disables a third, so the picture shows the
// shaped outline, the background and the four button states. Exit code 0 when every step
// happened, 1 otherwise.

#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "event_loop_wait.h"
#include "gui/skin/skin_button.h"
#include "gui/skin/skin_dialog.h"
#include "showcase_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace resources = ombrix::resources;
using ombrix::skin::CSkinButton;
using ombrix::skin::CSkinDialog;

// One record drives the whole run for a skin: ShowcaseDialog builds its window from dialog and
// keys, and main puts the hover, pushed and disabled states on the buttons with those ids.
struct SkinInfo
{
    const char* name;
    const resources::DialogTemplate* dialog;
    // The first part is the key handed to LayoutSkinButton, the second the control that gets the
    // button. The key need not resemble the id's constant: "OnBnClickedButtonGclose" goes with
    // kIdcButtonGclose.
    std::vector<std::pair<const char*, int>> keys;
    int hover;
    int pushed;
    int disabled;
};

// A non-zero state id must also stand in the row's keys, because Button() finds only controls that
// OnInitDialog turned into a CSkinButton. The ids in a row differ, so that no two states fall on
// one button. 0 marks a state the window has no button for: "game" has a single button, which
// takes the hover.
std::vector<SkinInfo> Skins()
{
    return {
        {"login",
         &resources::LoginDialogTemplate(),
         {{"IDC_BUTTON_LOGIN", resources::kIdcButtonLogin},
          {"IDC_BUTTON_CLOSE", resources::kIdcButtonClose},
          {"IDC_BUTTON_MINIZE", resources::kIdcButtonMinize},
          {"IDC_BUTTON_REGIST", resources::kIdcButtonRegist},
          {"IDC_BUTTON_FIND_PASSWORD", resources::kIdcButtonFindPassword},
          {"IDC_HOME", resources::kIdcHome},
          {"cz_online", resources::kIdcCzOnline}},
         resources::kIdcButtonLogin,
         resources::kIdcHome,
         resources::kIdcCzOnline},
        {"main",
         &resources::MainDialogTemplate(),
         {{"IDC_BUTTON_CLOSE", resources::kIdcButtonClose},
          {"IDC_BUTTON_MINIZE", resources::kIdcButtonMinize},
          {"IDC_BUTTON_DISCONN", resources::kIdcButtonDisconn},
          {"IDC_BUTTON_CONNECT", resources::kIdcButtonConnect},
          {"IDC_BUTTON_BACK", resources::kIdcButtonBack},
          {"IDC_BUTTON_CZ", resources::kIdcButtonCz},
          {"IDC_BUTTON_HELP", resources::kIdcButtonHelp},
          {"IDC_BUTTON_USERCENTER", resources::kIdcButtonUsercenter},
          {"IDC_BUTTON_GAMELIST", resources::kIdcButtonGamelist},
          {"IDC_BUTTON_IPLIST", resources::kIdcButtonIplist},
          {"IDC_BUTTON5", resources::kIdcButton5},
          {"IDC_BUTTON6", resources::kIdcButton6}},
         resources::kIdcButtonConnect,
         resources::kIdcButtonGamelist,
         resources::kIdcButtonUsercenter},
        {"ip",
         &resources::ServerListDialogTemplate(),
         {{"IDC_BUTTON1", resources::kIdcButton1},
          {"IDC_BUTTON_SelectGame", resources::kIdcButtonSelectGame},
          {"IDC_BUTTON_FLUSH", resources::kIdcButtonFlush}},
         resources::kIdcButtonSelectGame,
         resources::kIdcButtonFlush,
         0},
        {"game",
         &resources::GameListDialogTemplate(),
         {{"OnBnClickedButtonGclose", resources::kIdcButtonGclose}},
         resources::kIdcButtonGclose,
         0,
         0},
    };
}

// The skinned window with sample content, as the real windows fill it.
class ShowcaseDialog : public CSkinDialog
{
public:
    // Only a reference to info is kept, so the record must outlive the dialog.
    explicit ShowcaseDialog(const SkinInfo& info) : CSkinDialog(*info.dialog), info_(info) {}

    // Null both when there is no control with this id and when the control is not a CSkinButton.
    // Callers test for it and skip the state.
    CSkinButton* Button(int id) const { return qobject_cast<CSkinButton*>(GetDlgItem(id)); }

protected:
    bool OnInitDialog() override
    {
        LoadSkin("setting.ini", info_.name);
        for (const auto& [key, id] : info_.keys) {
            auto* button = new CSkinButton(this);
            button->setAttribute(Qt::WA_AlwaysShowToolTips);
            SubclassDlgItem(id, button);
            LayoutSkinButton(*button, key, "setting.ini", info_.name);
        }
        Fill();
        return true;
    }

private:
    // Each branch uses controls of its own template, and the results of GetDlgItemAs are used
    // directly, so a branch and its row in Skins() must change together.
    void Fill()
    {
        // A std::string, so that == compares the text and not the pointers.
        const std::string name = info_.name;
        if (name == "login") {
            SetDlgItemText(resources::kIdcEditUsername, "ombrix_player");
            SetDlgItemText(resources::kIdcEditPassword, "secret");
            GetDlgItemAs<QCheckBox>(resources::kIdcCheckRemember)->setChecked(true);
            SetDlgItemText(resources::kIdcStaticLoginStatus, "网络检测完成，请登录");
        } else if (name == "main") {
            SetDlgItemText(resources::kNoControlId, "游戏专线 VIP");
            SetDlgItemText(resources::kIdcStaticValidity, "2026-12-31");
            SetDlgItemText(resources::kIdcEditElapsed, "01:23:45");
            SetDlgItemText(resources::kIdcStaticStatus, "成功登录");
            SetDlgItemText(resources::kIdcStaticPublicAddress, "203.0.113.7");
            SetDlgItemText(resources::kIdcStaticLineChoice, "自动选择速度最快节点");
            auto* games = GetDlgItemAs<QComboBox>(resources::kIdcComboGames);
            games->addItems({QStringLiteral("英雄联盟"), QStringLiteral("绝地求生")});
            auto* lines = GetDlgItemAs<QComboBox>(resources::kIdcComboLines);
            lines->addItems({QStringLiteral("上海电信 BGP-03"), QStringLiteral("广州联通 02")});
        } else if (name == "ip") {
            auto* list = GetDlgItemAs<QTreeWidget>(resources::kIdcListServers);
            // The labels come first because they give the list its three columns, which the
            // resizeSection calls below need.
            list->setHeaderLabels({QStringLiteral("服务器名"), QStringLiteral("连接时间"),
                                   QStringLiteral("服务状态")});
            // The frame takes its width on both sides. The shares add up to 0.96 of what is left,
            // and int() drops fractions: 498 pixels give 313, 74 and 89.
            const int w = list->width() - 2 * list->frameWidth();
            list->header()->resizeSection(0, int(w * 0.63));
            list->header()->resizeSection(1, int(w * 0.15));
            list->header()->resizeSection(2, int(w * 0.18));
            const char* rows[][3] = {{"上次连接线路：上海电信 BGP-03", "18 ms", "可连接"},
                                     {"上海电信 BGP-03", "18 ms", "可连接"},
                                     {"广州联通 02", "27 ms", "可连接"},
                                     {"北京移动 01", "防PING", "可连接"},
                                     {"香港 CN2 01", "1000 ms", "无法连接"}};
            // The list given as parent appends the new item and owns it, so no pointer is kept.
            for (const auto& r : rows)
                new QTreeWidgetItem(list, {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                                           QString::fromUtf8(r[2])});
        } else if (name == "game") {
            // This class runs no search: the text and the lines are set independently of each
            // other.
            SetDlgItemText(resources::kIdcEditSearch, "j");
            auto* list = GetDlgItemAs<QListWidget>(resources::kIdcListGames);
            list->addItems({QStringLiteral("绝地求生"), QStringLiteral("剑网3"),
                            QStringLiteral("街头篮球"), QStringLiteral("英雄联盟")});
        }
    }

    const SkinInfo& info_;
};

using ombrix::test::Backdrop;
using ombrix::test::ProcessUntil;
using ombrix::test::Settle;
using ombrix::test::Step;
using ombrix::test::Xdotool;

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString skinName = QStringLiteral("login");
    QString data;
    QString out;
    const QStringList args = app.arguments();
    // Arguments are read as pairs of option and value. A last option without a value is ignored,
    // and so is an unknown option together with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--skin")) skinName = args[i + 1];
        if (args[i] == QLatin1String("--data")) data = args[i + 1];
        if (args[i] == QLatin1String("--out")) out = args[i + 1];
    }
    // Kept in a variable declared before the dialog, because info points into it and the dialog
    // holds a reference to the same record until it is destroyed.
    const std::vector<SkinInfo> skins = Skins();
    const SkinInfo* info = nullptr;
    for (const SkinInfo& s : skins)
        if (skinName == QLatin1String(s.name)) info = &s;
    // An unknown skin name ends here too, with exit code 2, which sets a wrong call apart from a
    // failed step.
    if (!info || data.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: ombrix-skin-showcase --skin NAME --data DIR --out FILE\n");
        return 2;
    }
    // Must come before the dialog is created, since LoadSkin is given the bare name setting.ini
    // without a folder.
    ombrix::common::SetAppFolder(data.toStdString());

    Backdrop backdrop(app.primaryScreen()->geometry());

    ShowcaseDialog dialog(*info);
    dialog.Create();
    // A fixed place lets the drag be checked to the pixel: 120,90 moved by 60,40 must end at
    // 180,130.
    const QPoint start(120, 90);
    dialog.move(start);
    dialog.show();
    dialog.activateWindow();
    // windowHandle() is null until the native window exists, so it is tested first. The real
    // pointer input below needs the window on the screen.
    bool ok = Step(
        ProcessUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }),
        "window shown");

    // Drag by a free spot of the surface (left of the middle, below the header).
    const QPoint grip = dialog.mapToGlobal(QPoint(14, dialog.height() / 2 + 30));
    const QPoint delta(60, 40);
    // The && chain keeps the input in order and stops at the first call that fails. The pointer
    // travels in two moves, to 30,20 and then to 60,40 from the grip. &= does not short-circuit,
    // so after a failed step the later ones still run and a picture is still taken.
    ok &= Step(Xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())}) &&
                   Xdotool({"mousedown", "1"}) &&
                   Xdotool({"mousemove", QString::number(grip.x() + delta.x() / 2),
                            QString::number(grip.y() + delta.y() / 2)}) &&
                   Xdotool({"mousemove", QString::number(grip.x() + delta.x()),
                            QString::number(grip.y() + delta.y())}) &&
                   Xdotool({"mouseup", "1"}),
               "pointer input");
    // The moves reach the dialog as events, so its position changes only while events are
    // processed.
    ok &= Step(ProcessUntil([&] { return dialog.pos() == start + delta; }), "window dragged");

    if (CSkinButton* b = dialog.Button(info->disabled)) b->setEnabled(false);
    // Set in code because the one pointer is needed for the hover. setDown emits no clicked
    // signal, so no command runs.
    if (CSkinButton* b = dialog.Button(info->pushed)) b->setDown(true);  // the pushed state
    CSkinButton* hover = dialog.Button(info->hover);
    if (hover) {
        // Mapped only now, after the drag, so that the centre is where the button has ended up.
        const QPoint c = hover->mapToGlobal(hover->rect().center());
        // Two moves, the first 3 pixels short, so that the pointer also moves within the button
        // and does not merely appear on it. Their results are not checked here: a miss shows up as
        // a failed hover step.
        Xdotool({"mousemove", QString::number(c.x() - 3), QString::number(c.y())});
        Xdotool({"mousemove", QString::number(c.x()), QString::number(c.y())});
        ok &= Step(ProcessUntil([&] { return hover->hovering(); }), "hover");
        // Qt shows a tooltip only after the pointer has rested for a while, hence a second wait
        // after the hover.
        ok &= Step(ProcessUntil([&] { return QToolTip::isVisible(); }), "tooltip");
    }
    Settle();

    // Window 0 stands for the whole screen. Grabbing the dialog alone would leave out the tooltip,
    // a window of its own, and what shows around the shaped outline.
    const QPixmap screen = app.primaryScreen()->grabWindow(0);
    // Screen coordinates serve directly as pixmap pixels, which fits a primary screen at 0,0 with
    // a scale of 1. With the window at 180,130 the picture starts at 144,94.
    QRect area = dialog.frameGeometry().adjusted(-36, -36, 36, 36);
    if (QToolTip::isVisible()) {
        // The tooltip can reach beyond the window's margin, so the area grows to take it in. Its
        // class is private to Qt and can only be recognised by name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel")) area |= w->geometry().adjusted(-16, -16, 16, 16);
    }
    // The margins may run past the edge of the screen, so the area is cut back to what was
    // grabbed.
    area &= screen.rect();
    ok &= Step(screen.copy(area).save(out), "screenshot saved");
    QString full = out;
    // login.png gives login-full.png for the uncropped screen. Saving that second picture does not
    // affect the exit code.
    full.replace(QLatin1String(".png"), QLatin1String("-full.png"));
    screen.save(full);
    return ok ? 0 : 1;
}
