/*
 * Builds the login window's skin: header with logo and titles, wells behind the two edit boxes,
 * the remember label, a status strip and seven buttons. Control positions come from the dialog
 * resources, while the header, the glyph column and several buttons use fixed coordinates that
 * have to agree with them. RememberLabel serves both the painting and the exported setting, which
 * keeps the drawn text and its press area together.
 */
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "skin_canvas.h"
#include "skin_style.h"
#include "window_skin.h"

namespace ombrix::skingen {
namespace {

constexpr int kBigCut = 14;
constexpr int kSmallCut = 3;
constexpr int kHeader = 92;

// Wells around the two edit boxes, with their glyph on the left.
void PaintInputs(QPainter& p)
{
    const QRect user = ControlRect(resources::kLoginDialog, resources::kIdcEditUsername);
    const QRect pass = ControlRect(resources::kLoginDialog, resources::kIdcEditPassword);
    for (const QRect& edit : {user, pass}) {
        // Leaves a margin of 3 pixels above and below the edit box and 4 to its right. A box with
        // top 110 and height 16 gets a well from 107 to 129.
        const QRectF well(44, edit.top() - 3, edit.right() + 5 - 44, edit.height() + 6);
        PaintWell(p, well);
        // A divider between the glyph and the text.
        p.setPen(QColor(0xe3, 0xe8, 0xf1));
        p.drawLine(QPointF(edit.left() - 4.5, well.top() + 6),
                   QPointF(edit.left() - 4.5, well.bottom() - 6));
    }
    PaintUserGlyph(p, QRectF(49, user.center().y() - 8, 18, 18), color::kMuted);
    PaintLockGlyph(p, QRectF(49, pass.center().y() - 9, 18, 18), color::kMuted);
}

// Where the remember box's label is drawn; a press there toggles the box.
QRect RememberLabel()
{
    const QRect box = ControlRect(resources::kLoginDialog, resources::kIdcCheckRemember);
    return QRect(box.right() + 5, box.top() - 2, 52, box.height() + 4);
}

}  // namespace

WindowSkin LoginSkin()
{
    WindowSkin skin =
        NewWindowSkin(QStringLiteral("login"), resources::kLoginDialog, kBigCut, kSmallCut);
    const QSize size = DialogSize(resources::kLoginDialog);
    QImage bg = NewBackground(size);
    {
        QPainter p(&bg);
        p.setRenderHint(QPainter::Antialiasing, true);
        PaintHeader(p, QRect(0, 0, size.width(), kHeader));
        PaintLogoMark(p, QRectF(18, 18, 42, 42));
        PaintText(p, QRect(68, 16, 200, 28), QStringLiteral("珀汐网络加速器"), SkinFont(20, true),
                  Qt::white);
        PaintText(p, QRect(69, 44, 200, 16), QStringLiteral("OMBRIX  ·  游戏网络加速专家"),
                  SkinFont(11), color::kCyan);
        PaintInputs(p);
        PaintText(p, RememberLabel(), QStringLiteral("记住密码"), SkinFont(12), color::kText);
        // The status strip along the bottom.
        const QRect status = ControlRect(resources::kLoginDialog, resources::kIdcStaticLoginStatus);
        // The 4 pixels taken off the top are added back to the height, so the strip ends exactly
        // at the window's bottom edge.
        p.fillRect(QRect(0, status.top() - 4, size.width(), size.height() - status.top() + 4),
                   QColor(0xe3, 0xe9, 0xf2));
        p.setPen(color::kCardLine);
        p.drawLine(0, status.top() - 4, size.width(), status.top() - 4);
    }
    // Runs once the painter's block has closed, because an image allows one active painter at a
    // time, and before the background is stored.
    FinishFrame(bg, skin.mask);
    skin.background = bg;
    const QRect label = RememberLabel();
    // Right and bottom are QRect's inclusive edges: a label at left 65 with width 52 is written
    // with right 116, not 117.
    skin.windowValues.emplace_back(QStringLiteral("remember_label"), QStringLiteral("%1,%2,%3,%4")
                                                                         .arg(label.left())
                                                                         .arg(label.top())
                                                                         .arg(label.right())
                                                                         .arg(label.bottom()));

    const auto add = [&](const char* key, const char* file, const char* tip, QRect rect,
                         ButtonArt art) {
        skin.buttons.push_back({QString::fromLatin1(key), QString::fromLatin1(file),
                                QString::fromUtf8(tip), rect, art});
    };
    const QRect pass = ControlRect(resources::kLoginDialog, resources::kIdcEditPassword);
    const QRect user = ControlRect(resources::kLoginDialog, resources::kIdcEditUsername);
    // Spans both wells, from 3 pixels above the user box to the lower edge of the password well.
    // With user top 110 and password bottom 160 it starts at 107 and is 164 - 107 = 57 high.
    add("IDC_BUTTON_LOGIN", "login_btn_login.bmp", "登录并开始加速",
        QRect(272, user.top() - 3, 70, pass.bottom() + 4 - (user.top() - 3)),
        {ButtonStyle::Primary, QStringLiteral("登 录"), 16, true, {}});
    add("IDC_BUTTON_CLOSE", "login_btn_close.bmp", "关闭", QRect(322, 6, 26, 20),
        {ButtonStyle::Close, {}, 12, false, {}});
    add("IDC_BUTTON_MINIZE", "login_btn_min.bmp", "最小化", QRect(294, 6, 26, 20),
        {ButtonStyle::Minimise, {}, 12, false, {}});
    add("IDC_BUTTON_REGIST", "login_btn_register.bmp", "注册新账号", QRect(272, 192, 70, 22),
        {ButtonStyle::Link, QStringLiteral("注册账号"), 12, false, {}});
    add("IDC_BUTTON_FIND_PASSWORD", "login_btn_password.bmp", "忘记密码？联系客服找回",
        QRect(198, 192, 70, 22), {ButtonStyle::Link, QStringLiteral("找回密码"), 12, false, {}});
    // The two pills end at y 84, inside the 92-pixel header whose dark colour their white outline
    // relies on. The right one ends at x 342, in line with the login and register buttons.
    add("IDC_HOME", "login_btn_home.bmp", "访问珀汐官方网站", QRect(214, 62, 62, 22),
        {ButtonStyle::HeaderPill, QStringLiteral("官方网站"), 12, false, {}});
    add("cz_online", "login_btn_recharge.bmp", "在线充值续费", QRect(280, 62, 62, 22),
        {ButtonStyle::HeaderPill, QStringLiteral("在线充值"), 12, false, {}});
    return skin;
}

}  // namespace ombrix::skingen
