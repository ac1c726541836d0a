// The main window's layouts by the account's tier, the account's texts and its validity, and
// the line box's entries with each line's figures.
// Message boxes are recorded (main_window_fixture.h).

#include "main_window_fixture.h"

#include "gui/windows/about_dialog.h"
#include "gui/windows/game_list_dialog.h"
#include "gui/windows/line_box_delegate.h"
#include "gui/windows/server_list_dialog.h"

#include "core/catalog/catalogue_cache.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/service/build_settings.h"
#include "core/service/settings.h"
#include "core/session/user_file.h"
#include "core/text/text_codec.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include "dialer_peers.h"
#include "support/child_process.h"
#include "support/private_dbus.h"
#include "support/process_settings.h"
#include "support/scripted_line.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using namespace resources;

// A paint device that keeps the texts drawn on it and draws nothing else.
class TextRecorder final : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& Texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
            case PdmWidth:
                return 600;
            case PdmHeight:
                return 40;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 1 << 24;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            texts.push_back(item.text());
        }
        Type type() const override { return User; }
        QStringList texts;
    };
    mutable Engine engine_;
};

// The text the line box's view draws for its entry `row`, in the order it is drawn (a text
// drawn in several fonts arrives in pieces).
QString PaintedEntry(QComboBox* box, int row)
{
    QAbstractItemView* view = box->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = QRect(0, 0, 600, 40);
    option.widget = view;
    TextRecorder recorder;
    QPainter painter(&recorder);
    view->itemDelegate()->paint(&painter, option, box->model()->index(row, 0));
    painter.end();
    return recorder.Texts().join(QString());
}

// Accounts without the game tier lose the game controls, and the line controls move.
TEST_F(MainWindow, GameTierKeepsTheSkinLayoutOtherTiersLoseTheGameControls)
{
    for (int tier : {19, 1}) {
        SCOPED_TRACE(tier);
        state.login.serviceTier = tier;
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            const bool game = tier == 19;
            for (int id : {kIdcButtonGamelist, kIdcButton5, kIdcComboGames}) {
                EXPECT_EQ(d.GetDlgItem(id)->isVisible(), game) << id;
                EXPECT_EQ(d.GetDlgItem(id)->isEnabled(), game) << id;
            }
            const QRect line = d.GetDlgItem(kIdcComboLines)->geometry();
            const QRect connect = d.GetDlgItem(kIdcButtonConnect)->geometry();
            if (game) {
                EXPECT_EQ(connect, QRect(628, 144, 100, 56));  // where the skin puts it
            } else {
                EXPECT_EQ(line.topLeft(), QPoint(400, 120));
                EXPECT_EQ(line.width(), 200);
                EXPECT_EQ(connect, QRect(441, 160, 100, 56));
                EXPECT_EQ(d.GetDlgItem(kIdcButtonIplist)->geometry(), QRect(610, 118, 67, 24));
            }
            EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "成功登录");
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticLineChoice), "自动选择速度最快节点");
            EXPECT_EQ(d.windowTitle().toStdString(), "珀汐网络加速器");
            EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        });
    }
}

TEST_F(MainWindow, ExpiredAccountShowsItsValidityInRed)
{
    for (int expired : {0, 1}) {
        state.login.expired = expired;
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            auto* label = qobject_cast<skin::CColorStatic*>(d.GetDlgItem(kIdcStaticValidity));
            EXPECT_EQ(label != nullptr, expired == 1);
            if (label) {
                EXPECT_EQ(label->labelColor(), QColor(255, 0, 0));
            }
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticValidity), "2099-12-31");
            EXPECT_EQ(d.GetDlgItemText(kNoControlId), "游戏加速包");
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticBalance), "100");
        });
    }
}

// The account's texts come from the service: markup in them shows as the characters it is.
TEST_F(MainWindow, AccountTextsShowLiterally)
{
    state.login.validity = "<a href=\"x-scheme://run\">2099-12-31</a>";
    state.login.serviceName = "<b>游戏加速包</b>";
    state.login.balance = "<img src=\"file:///etc/hostname\">100";
    for (int expired : {0, 1}) {
        SCOPED_TRACE(expired);
        state.login.expired = expired;
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            const struct
            {
                int id;
                std::string text;
            } labels[] = {{kIdcStaticValidity, state.login.validity},
                          {kIdcStaticBalance, state.login.balance}};
            for (const auto& l : labels) {
                auto* label = qobject_cast<QLabel*>(d.GetDlgItem(l.id));
                ASSERT_NE(label, nullptr) << l.id;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.id;
                EXPECT_EQ(label->text().toStdString(), l.text);
            }
            EXPECT_EQ(d.GetDlgItemText(kNoControlId), state.login.serviceName);
        });
    }
}

// The line box's entries show the figures the client state knows beside their names: the
// burst's mean round-trip and its loss, or the probe's round-trip alone; the box's text stays
// the name that the connect step resolves.
TEST_F(MainWindow, LineBoxDrawsEachLinesFiguresBesideItsName)
{
    net::BurstFigures lossy;
    lossy.sent = 10;
    lossy.received = 9;
    lossy.mean = 31.6;
    lossy.jitter = 2.0;
    net::BurstFigures clean;
    clean.sent = clean.received = 10;
    clean.mean = 40.2;
    net::BurstFigures silent;
    silent.sent = 10;
    state.Figures().Store({"线路1", "线路2", "线路3"}, {lossy, clean, silent});
    catalog::ServerList servers = Lines(8);
    servers[4].rtt = 250;
    SetLines(servers);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        QComboBox* box = Box(d, kIdcComboLines);
        ASSERT_NE(dynamic_cast<LineBoxDelegate*>(box->view()->itemDelegate()), nullptr);
        const std::pair<QString, QString> expected[] = {
            {"线路0", "20 ms"},              // no burst: the probe's round-trip
            {"线路1", "32 ms · 丢包 10%"},   // the burst's mean and its loss
            {"线路2", "40 ms"},              // no loss: the round-trip alone
            {"线路3", "23 ms · 丢包 100%"},  // no reply in the burst
            {"线路4", "防PING"},
            {"线路5", "25 ms"},
        };
        ASSERT_EQ(box->count(), 6);
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(row);
            const auto& [name, figures] = expected[row];
            EXPECT_EQ(PaintedEntry(box, row), name + figures);
            EXPECT_EQ(box->itemText(row), name);
        }
        box->setCurrentIndex(1);
        EXPECT_EQ(box->currentText(), QStringLiteral("线路1"));
    });
}

}  // namespace
}  // namespace ombrix::windows
