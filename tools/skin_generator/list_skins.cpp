/*
 * Builds the skins of the server list and game list dialogs. Each function takes the dialog's size
 * and control positions from the resources, paints a background around those controls, finishes
 * the frame, and then records the buttons with their rects, captions and tips. Most shapes are
 * placed relative to the list or edit box and follow it when the dialog changes, but some
 * positions are plain numbers and must be adjusted by hand.
 */
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "skin_canvas.h"
#include "skin_style.h"
#include "window_skin.h"

namespace ombrix::skingen {
namespace {

constexpr int kBigCut = 12;
constexpr int kSmallCut = 3;

// Scales the outline and cross with the box's width; its height matters just for the vertical
// centre. A width of 34 gives a body 20.4 high and cross arms of about 3 pixels. Pen and brush are
// restored for the caller.
void PaintControllerGlyph(QPainter& p, QRectF box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const qreal h = w * 0.6;
    const QRectF body(box.left(), box.center().y() - h / 2, w, h);
    p.drawRoundedRect(body, h * 0.45, h * 0.45);
    const QPointF pad(body.left() + w * 0.28, body.center().y());
    p.drawLine(pad - QPointF(w * 0.09, 0), pad + QPointF(w * 0.09, 0));
    p.drawLine(pad - QPointF(0, w * 0.09), pad + QPointF(0, w * 0.09));
    p.setBrush(color);
    p.drawEllipse(QPointF(body.right() - w * 0.3, body.center().y() - w * 0.05), 2, 2);
    p.drawEllipse(QPointF(body.right() - w * 0.2, body.center().y() + w * 0.05), 2, 2);
    p.restore();
}

}  // namespace

WindowSkin ServerListSkin()
{
    WindowSkin skin =
        NewWindowSkin(QStringLiteral("ip"), resources::kServerListDialog, kBigCut, kSmallCut);
    const QSize size = DialogSize(resources::kServerListDialog);
    const QRect list = ControlRect(resources::kServerListDialog, resources::kIdcListServers);
    QImage bg = NewBackground(size);
    {
        QPainter p(&bg);
        p.setRenderHint(QPainter::Antialiasing, true);
        PaintHeader(p, QRect(0, 0, size.width(), list.top() - 1));
        PaintLogoMark(p, QRectF(164, 4, 20, 20));
        PaintText(p, QRect(188, 0, 140, list.top() - 1), QStringLiteral("选择加速线路"),
                  SkinFont(14, true), Qt::white);
        // QRect::bottom() is the last row inside the list, so the band starts one below it. With
        // bottom 129 and a window 160 high it is 160 - 129 - 1 = 30 rows, 130 to 159.
        p.fillRect(QRect(0, list.bottom() + 1, size.width(), size.height() - list.bottom() - 1),
                   QColor(0xe3, 0xe9, 0xf2));
        PaintText(p, QRect(14, list.bottom() + 1, 170, size.height() - list.bottom() - 1),
                  QStringLiteral("延迟越低，游戏越流畅"), SkinFont(11), color::kMuted);
    }
    // The block above has ended its painter by now, as an image takes one active painter at a
    // time. The background is stored after this call so that it includes the finished frame.
    FinishFrame(bg, skin.mask);
    skin.background = bg;
    // Keys and file names go through fromLatin1 and must stay ASCII; tips are Chinese and need
    // fromUtf8.
    const auto add = [&](const char* key, const char* file, const char* tip, QRect rect,
                         ButtonArt art) {
        skin.buttons.push_back({QString::fromLatin1(key), QString::fromLatin1(file),
                                QString::fromUtf8(tip), rect, art});
    };
    // The caption size of 12 has no effect here, because the Close style draws strokes instead of
    // text.
    add("IDC_BUTTON1", "ip_btn_close.bmp", "关闭", QRect(433, 4, 26, 20),
        {ButtonStyle::Close, {}, 12, false, {}});
    add("IDC_BUTTON_SelectGame", "ip_btn_choose.bmp", "使用选中的线路",
        QRect(188, list.bottom() + 1, 90, 20),
        {ButtonStyle::Primary, QStringLiteral("确定选择"), 12, true, {}});
    add("IDC_BUTTON_FLUSH", "ip_btn_refresh.bmp", "重新测试所有线路的延迟", QRect(10, 4, 72, 20),
        {ButtonStyle::HeaderPill, QStringLiteral("刷新测速"), 12, false, {}});
    return skin;
}

WindowSkin GameListSkin()
{
    WindowSkin skin =
        NewWindowSkin(QStringLiteral("game"), resources::kGameListDialog, kBigCut, kSmallCut);
    const QSize size = DialogSize(resources::kGameListDialog);
    const QRect edit = ControlRect(resources::kGameListDialog, resources::kIdcEditSearch);
    const QRect list = ControlRect(resources::kGameListDialog, resources::kIdcListGames);
    QImage bg = NewBackground(size);
    {
        QPainter p(&bg);
        p.setRenderHint(QPainter::Antialiasing, true);
        const int header = edit.bottom() + 14;
        PaintHeader(p, QRect(0, 0, size.width(), header));
        // Right-aligned and ending 6 pixels before the edit box, which leaves 2 pixels to the
        // well, since that reaches 4 pixels out.
        PaintText(p, QRect(16, edit.top(), edit.left() - 22, edit.height()),
                  QStringLiteral("搜索游戏"), SkinFont(13, true), Qt::white,
                  Qt::AlignRight | Qt::AlignVCenter);
        PaintWell(p, QRectF(edit.adjusted(-4, -2, 4, 2)));
        PaintText(p, QRect(edit.right() + 12, edit.top(), 130, edit.height()),
                  QStringLiteral("支持拼音首字母"), SkinFont(11), color::kCyan);
        // The card reaches 6 pixels past the list on each side; the controller starts 14 past its
        // right edge and so stays clear of it.
        PaintCard(p, QRectF(list.adjusted(-6, -6, 6, 6)), 6);
        PaintControllerGlyph(p, QRectF(list.right() + 14, list.top() + 24, 34, 34),
                             QColor(0xb4, 0xc2, 0xda));
        PaintText(p,
                  QRect(list.left() - 6, list.bottom() + 6, 320, size.height() - list.bottom() - 8),
                  QStringLiteral("在列表中选中游戏即可添加"), SkinFont(11), color::kMuted);
    }
    FinishFrame(bg, skin.mask);
    skin.background = bg;
    skin.buttons.push_back({QStringLiteral("OnBnClickedButtonGclose"),
                            QStringLiteral("game_btn_close.bmp"),
                            QStringLiteral("关闭"),
                            QRect(size.width() - 30, 4, 26, 20),
                            {ButtonStyle::Close, {}, 12, false, {}}});
    return skin;
}

}  // namespace ombrix::skingen
