/*
 * Builds the main window's skin, the largest of the set. MainSkin paints the header, cards, status
 * strip and footer onto one background through a shared painter, finishes the frame, stores the
 * image and then lists the buttons in window coordinates. Labels, wells, the news pane and the
 * status strip follow the dialog's controls, whereas most cards and all button rects are fixed
 * numbers, so moving a control in the dialog can mean editing this layout as well.
 */
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "skin_canvas.h"
#include "skin_style.h"
#include "window_skin.h"

#include <QLinearGradient>

namespace ombrix::skingen {
namespace {

constexpr int kBigCut = 20;
constexpr int kSmallCut = 4;
constexpr int kHeader = 108;
constexpr int kFooterTop = 532;

QRect Ctl(int id)
{
    return ControlRect(resources::kMainDialog, id);
}

// The title row is 20 pixels high and the 14-pixel bar is set 3 down, which centres it beside the
// text.
void PaintCardTitle(QPainter& p, QPoint at, const QString& title)
{
    p.fillRect(QRect(at.x(), at.y() + 3, 3, 14), color::kBlue);
    PaintText(p, QRect(at.x() + 9, at.y(), 200, 20), title, SkinFont(13, true), color::kText);
}

// Fills the space between x and the control, stopping 4 pixels short of it: x 20 and a control at
// 90 give a width of 66. The control must therefore start more than 4 pixels right of x. The extra
// 3 pixels above and below give the text room without moving its centre.
void PaintLabel(QPainter& p, int x, QRect control, const QString& text)
{
    PaintText(p, QRect(x, control.top() - 3, control.left() - x - 4, control.height() + 6), text,
              SkinFont(12), color::kMuted);
}

void PaintAccountCard(QPainter& p)
{
    PaintCard(p, QRectF(6, 118, 232, 114));
    PaintCardTitle(p, QPoint(16, 126), QStringLiteral("我的账户"));
    PaintLabel(p, 20, Ctl(resources::kNoControlId), QStringLiteral("服务类型"));
    PaintLabel(p, 20, Ctl(resources::kIdcStaticValidity), QStringLiteral("有效期至"));
    const QRect elapsed = Ctl(resources::kIdcEditElapsed);
    PaintLabel(p, 20, elapsed, QStringLiteral("加速时长"));
    PaintWell(p, QRectF(elapsed.adjusted(-3, -2, 3, 2)));
}

// The card's top is fixed, 4 pixels under the account card, while its bottom follows the pane: a
// pane ending at row 480 gives a height of 247. The pane is filled after the title, so one
// starting above y 260 would paint over the title row.
void PaintNewsCard(QPainter& p)
{
    const QRect pane = Ctl(resources::kIdcGroupNews);
    PaintCard(p, QRectF(6, 236, 232, pane.bottom() + 3 - 236));
    PaintCardTitle(p, QPoint(16, 240), QStringLiteral("活动公告"));
    // Shown until the news pane covers it.
    QLinearGradient g(pane.topLeft(), pane.bottomLeft());
    g.setColorAt(0.0, QColor(0xf5, 0xf8, 0xfd));
    g.setColorAt(1.0, QColor(0xe9, 0xef, 0xf8));
    p.fillRect(pane, g);
    PaintLogoMark(p, QRectF(pane.center().x() - 22, pane.center().y() - 40, 44, 44));
    // Moving the top down by 40 lowers the text's centre by 20, which clears the logo: with the
    // pane's centre at 350, the logo covers 310 to 354 and the text is centred near 370.
    PaintText(p, pane.adjusted(0, 40, 0, 0), QStringLiteral("最新活动与公告"), SkinFont(12),
              color::kMuted, Qt::AlignCenter);
}

void PaintSettingsCard(QPainter& p)
{
    PaintCard(p, QRectF(246, 112, 530, 188));
    PaintCardTitle(p, QPoint(256, 120), QStringLiteral("加速设置"));
    p.setPen(QColor(0xe6, 0xeb, 0xf3));
    // Separates the buttons, which end at y 200, from the lower part of the card.
    p.drawLine(262, 238, 760, 238);
    PaintLabel(p, 262, Ctl(resources::kIdcStaticPublicAddress), QStringLiteral("本机 IP："));
    PaintLabel(p, 262, Ctl(resources::kIdcStaticLineChoice), QStringLiteral("选线方式："));
}

// What the engine does, in three lines. Nothing here looks like measured data: the skin is a
// picture and cannot show live figures.
void PaintEngineCard(QPainter& p)
{
    const QRectF card(246, 306, 530, 184);
    PaintCard(p, card);
    PaintCardTitle(p, QPoint(256, 314), QStringLiteral("加速引擎"));
    // Each entry is a heading and one line of explanation. The texts are painted into the picture,
    // so changing one means generating the skin again.
    const struct
    {
        QString title;
        QString text;
    } rows[] = {
        {QStringLiteral("智能选路"),
         QStringLiteral("登录时测量每条线路的往返时间，自动选出账号可用的最快线路")},
        {QStringLiteral("游戏专线"),
         QStringLiteral("游戏套餐只让所选游戏的地址段走加速通道，其余上网不受影响")},
        {QStringLiteral("一键加速"),
         QStringLiteral("选好游戏与线路后点击“开始加速”，连接后可从托盘图标断开")},
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Rows start at 352, 396 and 440, and the last text ends at 480, inside the card's lower edge
    // at 490. A fourth row would run to 524 and leave the card.
    int y = 352;
    for (const auto& row : rows) {
        p.setPen(Qt::NoPen);
        p.setBrush(color::kOrange);
        p.drawEllipse(QPointF(272, y + 10), 5, 5);
        PaintText(p, QRect(288, y, 90, 20), row.title, SkinFont(13), color::kText,
                  Qt::AlignLeft | Qt::AlignVCenter);
        PaintText(p, QRect(288, y + 22, 470, 18), row.text, SkinFont(11), color::kMuted,
                  Qt::AlignLeft | Qt::AlignVCenter);
        y += 44;
    }
    p.restore();
}

void PaintStatusStrip(QPainter& p)
{
    // One line of status text starts at the top of the control; the strip is centred on it.
    const QRect status = Ctl(resources::kIdcStaticStatus);
    // A control top of 500 gives a strip from 495 to 519 with its middle at 507. It fits between
    // the engine card, ending at 490, and the footer at 532 as long as the top lies from 495 to
    // 513.
    const QRectF strip(2, status.top() - 5, 774, 24);
    PaintCard(p, strip, 4);
    p.fillRect(QRectF(strip.left(), strip.top(), 3, strip.height()), color::kOrange);
}

// The band takes all rows from kFooterTop down, so its height follows the dialog. The lowest text
// ends 68 pixels below its top, which a shorter window would cut off.
void PaintFooter(QPainter& p, QSize size)
{
    const QRect band(0, kFooterTop, size.width(), size.height() - kFooterTop);
    PaintHeader(p, band);
    PaintText(p, QRect(24, kFooterTop + 18, 500, 26),
              QStringLiteral("低延迟  ·  稳定  ·  安全  ——  为游戏而生的网络加速"),
              SkinFont(16, true), Qt::white);
    PaintText(p, QRect(24, kFooterTop + 48, 500, 18),
              QStringLiteral("全国多线 BGP 节点，自动选择延迟最低的加速线路"), SkinFont(12),
              color::kCyan);
    // Anchored to the right edge, ending 30 pixels before it. The version is part of the picture,
    // so a new one appears after this string is edited and the skin is drawn again.
    PaintText(p, QRect(size.width() - 330, kFooterTop + 50, 300, 18),
              QStringLiteral("版本 5.5.0.1   www.ombrix.example"), SkinFont(11),
              QColor(255, 255, 255, 150), Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace

WindowSkin MainSkin()
{
    WindowSkin skin =
        NewWindowSkin(QStringLiteral("main"), resources::kMainDialog, kBigCut, kSmallCut);
    const QSize size = DialogSize(resources::kMainDialog);
    QImage bg = NewBackground(size);
    {
        QPainter p(&bg);
        p.setRenderHint(QPainter::Antialiasing, true);
        PaintHeader(p, QRect(0, 0, size.width(), kHeader));
        PaintLogoMark(p, QRectF(26, 20, 58, 58));
        PaintText(p, QRect(94, 20, 320, 36), QStringLiteral("珀汐网络加速器"), SkinFont(27, true),
                  Qt::white);
        PaintText(p, QRect(96, 58, 320, 18), QStringLiteral("OMBRIX GAME ACCELERATOR"),
                  SkinFont(12, true), color::kCyan);
        PaintAccountCard(p);
        PaintNewsCard(p);
        PaintSettingsCard(p);
        PaintEngineCard(p);
        PaintStatusStrip(p);
        // Comes last, so the footer covers whatever an earlier card paints below kFooterTop.
        PaintFooter(p, size);
    }
    // Needs the painter gone, since an image can have one active painter at a time; the enclosing
    // block above sees to that.
    FinishFrame(bg, skin.mask);
    skin.background = bg;

    const auto add = [&](const char* key, const char* file, const char* tip, QRect rect,
                         ButtonArt art) {
        skin.buttons.push_back({QString::fromLatin1(key), QString::fromLatin1(file),
                                QString::fromUtf8(tip), rect, art});
    };
    const ButtonArt pill{ButtonStyle::HeaderPill, {}, 13, false, {}};
    // Takes the art by value, so each call changes a copy and pill stays without a caption for the
    // next one.
    const auto withCaption = [](ButtonArt art, const char* caption) {
        art.caption = QString::fromUtf8(caption);
        return art;
    };
    // The sizes of IDC_BUTTON6, IDC_BUTTON_IPLIST, IDC_BUTTON_CONNECT and IDC_BUTTON_DISCONN are
    // those the window gives them when it hides the game controls, so their images fit both
    // layouts.
    add("IDC_BUTTON_CLOSE", "main_btn_close.bmp", "关闭", QRect(748, 8, 28, 22),
        {ButtonStyle::Close, {}, 12, false, {}});
    add("IDC_BUTTON_MINIZE", "main_btn_min.bmp", "最小化", QRect(716, 8, 28, 22),
        {ButtonStyle::Minimise, {}, 12, false, {}});
    // This rect and the connect button's lie almost on top of each other, so showing both at once
    // would make one cover the other.
    add("IDC_BUTTON_DISCONN", "main_btn_disconnect.bmp", "停止加速并断开连接",
        QRect(628, 145, 100, 53), {ButtonStyle::Danger, QStringLiteral("停止加速"), 17, true, {}});
    add("IDC_BUTTON_CONNECT", "main_btn_connect.bmp", "连接所选线路开始加速",
        QRect(628, 144, 100, 56), {ButtonStyle::Primary, QStringLiteral("开始加速"), 17, true, {}});
    // The four pills are 84 wide at a step of 88, so they stand 4 pixels apart from x 414 to 762.
    // The order of these calls is not their order on screen.
    add("IDC_BUTTON_BACK", "main_btn_contact.bmp", "联系我们", QRect(678, 72, 84, 26),
        withCaption(pill, "联系我们"));
    add("IDC_BUTTON_CZ", "main_btn_buy.bmp", "购买加速服务", QRect(502, 72, 84, 26),
        withCaption(pill, "购买服务"));
    add("IDC_BUTTON_HELP", "main_btn_help.bmp", "帮助中心", QRect(590, 72, 84, 26),
        withCaption(pill, "帮助中心"));
    add("IDC_BUTTON_USERCENTER", "main_btn_user.bmp", "用户中心", QRect(414, 72, 84, 26),
        withCaption(pill, "用户中心"));
    add("IDC_BUTTON_GAMELIST", "main_btn_games.bmp", "从游戏库选择要加速的游戏",
        QRect(532, 144, 67, 24),
        {ButtonStyle::Secondary, QStringLiteral("选择游戏"), 12, false, {}});
    add("IDC_BUTTON_IPLIST", "main_btn_lines.bmp", "手动选择加速线路", QRect(532, 175, 67, 24),
        {ButtonStyle::Secondary, QStringLiteral("选择线路"), 12, false, {}});
    add("IDC_BUTTON5", "main_btn_game_tag.bmp", "当前加速的游戏", QRect(262, 145, 69, 22),
        {ButtonStyle::Chip, QStringLiteral("加速游戏"), 12, false, {}});
    add("IDC_BUTTON6", "main_btn_line_tag.bmp", "当前使用的线路", QRect(262, 176, 69, 22),
        {ButtonStyle::Chip, QStringLiteral("加速线路"), 12, false, {}});
    return skin;
}

}  // namespace ombrix::skingen
