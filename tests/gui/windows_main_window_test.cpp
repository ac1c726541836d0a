// The main window: its layouts, user.dat read at the start and written by the close button
// only, the ready message, the connect command's checks, the news pane's one-at-a-time rule,
// the desktop shortcut of the first start and the About box. Message boxes are answered by a
// recorder; the start-up workers get a lookup that answers at once.

#include "gui/windows/main_window.h"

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
#include <set>

namespace ombrix::windows {
namespace {

using framework::ShownBox;
using namespace resources;

constexpr int kLeftOpen = 99;  // the test ended the window
// The lines below are loopback addresses, as a service on loopback may offer.
constexpr catalog::LineAddressRules kLoopbackLines{true};

catalog::ServerList Lines(int count, const std::string& tiers = "1,19,20")
{
    catalog::ServerList servers;
    for (int i = 0; i < count; ++i)
        servers.push_back(
            {"线路" + std::to_string(i), "127.0.0." + std::to_string(20 + i), "1", tiers, 20 + i});
    return servers;
}

std::vector<std::string> Items(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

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

class MainWindow : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        oldDirectory = test::EnterMainWindowFolders(OMBRIX_PROGRAM_DIR, app, work);

        framework::SetMessageBoxAnswerer([this](const ShownBox& box) {
            boxes.push_back(box);
            return box.buttons == common::MessageButtons::Ok ? common::MessageAnswer::Ok : answer;
        });
        options.startup.lookUp = [](std::string_view) { return std::string("203.0.113.7"); };
        options.startup.progressSteps = 3;
        options.startup.progressStep = std::chrono::milliseconds(1);
        options.createNewsPane = [this](QWidget* parent, const QRect& area) {
            auto* pane = new QWidget(parent);
            pane->setGeometry(area);
            livePanes.insert(pane);
            ++panesMade;
            QObject::connect(pane, &QObject::destroyed, [this, pane] { livePanes.erase(pane); });
            return pane;
        };
        options.createShortcut = [this] { ++shortcuts; };
        // The server list's burst measures nothing here.
        options.serverList.burst = [](const std::vector<std::string>& hosts) {
            return std::vector<std::optional<net::BurstFigures>>(hosts.size());
        };
        options.renewAddresses = [this] { ++renewals; };

        state.login = {"gamer", "secret", "2099-12-31", "100", "游戏加速包", 19, 1, 0, 0};
        SetLines(Lines(8));
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    }
    void TearDown() override
    {
        std::filesystem::current_path(oldDirectory);
        framework::SetMessageBoxAnswerer(nullptr);
    }

    // The window run modally with `steps` (test::RunModal); left open, it ends with kLeftOpen.
    static int Run(CTunrelDlg& dialog, const std::function<void(CTunrelDlg&)>& steps)
    {
        return test::RunModal(dialog, steps, kLeftOpen);
    }
    // Acts on the next dialog of that class once it is on screen (the dialog a click opens).
    template <class Dialog>
    void OnNextDialog(QWidget& owner, std::function<void(Dialog&)> act)
    {
        poll = [this, &owner, act = std::move(act)] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
            QTimer::singleShot(5, &owner, poll);
        };
        QTimer::singleShot(0, &owner, poll);
    }
    // The catalogue's tables as the login's catalogue work leaves them.
    void SetLines(const catalog::ServerList& servers)
    {
        catalog::AddressList addresses;
        for (const catalog::ServerRecord& s : servers) addresses.push_back({s.address, s.rtt});
        state.Catalogue().SetTables(servers, addresses);
    }
    bool WaitReady() const
    {
        return test::ProcessUntil(
            [this] { return state.lineChoice == session::LineChoice::FromList; });
    }
    static QComboBox* Box(CTunrelDlg& d, int id) { return d.GetDlgItemAs<QComboBox>(id); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownBox& box : boxes) texts.push_back(box.text);
        return texts;
    }

    test::TempDir app;
    test::TempDir work;
    std::filesystem::path oldDirectory;
    session::ClientState state;
    MainWindowOptions options;
    std::vector<ShownBox> boxes;
    common::MessageAnswer answer = common::MessageAnswer::No;
    std::set<QObject*> livePanes;
    int panesMade = 0;
    int shortcuts = 0;
    int renewals = 0;
    std::function<void()> poll;
};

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

TEST_F(MainWindow, UserFileFillsTheBoxesBeforeTheLinesAreReady)
{
    struct Case
    {
        const char* name;
        const char* plain;  // nullptr: no user.dat
        int tier;
        std::vector<std::string> games;
        std::vector<std::string> lines;
        bool lineBoxEnabled;
        session::LineChoice lineChoice;
        bool askedForGame;
    };
    const Case cases[] = {
        {"last line",
         "B;A;C;#10.0.0.1;L;",
         19,
         {"B", "A", "C"},
         {"L"},
         true,
         session::LineChoice::FromLast,
         false},
        {"no last line",
         "A;#;;",
         19,
         {"A"},
         {"正在检测最快网络节点......"},
         false,
         session::LineChoice::NotReady,
         false},
        {"empty names",
         ";#;;",
         19,
         {""},
         {"正在检测最快网络节点......"},
         false,
         session::LineChoice::NotReady,
         false},
        {"missing, game tier", nullptr, 19, {}, {}, true, session::LineChoice::NotReady, true},
        {"missing, other tier", nullptr, 1, {}, {}, true, session::LineChoice::NotReady, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::filesystem::remove(work.path() / "user.dat");
        if (c.plain) session::WriteUserFile(c.plain, work.path() / "user.dat");
        state.login.serviceTier = c.tier;
        // The lines stay unready: the catalogue is still being measured.
        state.Catalogue().SetState(catalog::kNetCheckRunning);
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            EXPECT_EQ(Items(Box(d, kIdcComboGames)), c.games);
            EXPECT_EQ(Items(Box(d, kIdcComboLines)), c.lines);
            if (!c.games.empty()) {
                EXPECT_EQ(Box(d, kIdcComboGames)->currentIndex(), 0);
            }
            EXPECT_EQ(d.GetDlgItem(kIdcComboLines)->isEnabled(), c.lineBoxEnabled);
            EXPECT_EQ(state.lineChoice, c.lineChoice);
        });
        EXPECT_EQ(BoxTexts() == std::vector<std::string>{"请选择游戏后加速！\n"}, c.askedForGame);
        if (c.plain && std::string(c.plain).starts_with("B")) {
            EXPECT_EQ(state.lastLine, (session::LastLineRecord{"10.0.0.1", "L"}));
        }
    }
}

// A box of the window's set-up opens only once the window is on screen, with the window as its
// owner, so that the window system places it over the window.
TEST_F(MainWindow, SetUpBoxesWaitForTheShownWindowAndBelongToIt)
{
    struct Case
    {
        const char* name;
        const char* removed;  // the file of the work folder that is missing
        std::string text;
    };
    const Case cases[] = {
        {"no user file", "user.dat", std::string(common::kChooseGameMessage.text)},
        {"no game file", "glist.dat", std::string(common::kMainWindowGameFileMessage.text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.removed) != "user.dat")
            session::WriteUserFile("A;#;;", work.path() / "user.dat");
        std::filesystem::remove(work.path() / c.removed);
        CTunrelDlg dialog(state, options);
        struct Seen
        {
            std::string text;
            const QWidget* parent;
            bool parentShown;
        };
        std::vector<Seen> seen;
        framework::SetMessageBoxAnswerer([&seen](const ShownBox& box) {
            seen.push_back({box.text, box.parent, box.parent && box.parent->isVisible()});
            return common::MessageAnswer::Ok;
        });
        Run(dialog, [&](CTunrelDlg&) { test::ProcessUntil([&] { return !seen.empty(); }); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_EQ(seen[0].parent, &dialog);
        EXPECT_TRUE(seen[0].parentShown);
        if (std::string_view(c.removed) == "glist.dat")
            std::filesystem::copy(std::filesystem::path(OMBRIX_PROGRAM_DIR) / "glist.dat",
                                  work.path() / "glist.dat");
    }
}

TEST_F(MainWindow, CloseButtonWritesUserFileSystemCloseDoesNot)
{
    session::WriteUserFile("OLD;#1.2.3.4;X;", work.path() / "user.dat");
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    {
        CTunrelDlg dialog(state, options);
        const int result = Run(dialog, [&](CTunrelDlg& d) {
            QComboBox* games = Box(d, kIdcComboGames);
            games->clear();
            for (const char* g : {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7"})
                games->addItem(g);
            games->setCurrentIndex(2);
            d.close();  // the system's close: Cancel, nothing written
        });
        EXPECT_EQ(result, kIdCancel);
        EXPECT_EQ(session::ReadUserFile(work.path() / "user.dat")->games,
                  std::vector<std::string>{"OLD"});
    }
    CTunrelDlg dialog(state, options);
    const int result = Run(dialog, [&](CTunrelDlg& d) {
        QComboBox* games = Box(d, kIdcComboGames);
        games->clear();
        for (const char* g : {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7"}) games->addItem(g);
        games->setCurrentIndex(2);
        state.lastLine = {"10.0.0.9", "线路九"};
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonClose)->click();
    });
    EXPECT_EQ(result, kIdOk);
    // The shown game first, then entries 0 to 5 without it; 6 and 7 are not written.
    const auto written = session::ReadUserFile(work.path() / "user.dat");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->games, (std::vector<std::string>{"G2", "G0", "G1", "G3", "G4", "G5"}));
    EXPECT_EQ(written->lastLineAddress, "10.0.0.9");
    EXPECT_EQ(written->lastLineName, "线路九");
}

// The ready message fills the line list with the six fastest lines the tier may use, after the
// reading of user.dat (its last line goes), and rewrites the cache file.
TEST_F(MainWindow, ReadyMessageOffersTheFastestAllowedLinesAfterTheStart)
{
    session::WriteUserFile("A;#10.0.0.1;L;", work.path() / "user.dat");
    catalog::ServerList servers = Lines(10, "19");
    servers[1].tiers = "1,2";  // not for the game tier
    SetLines(servers);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(Items(Box(d, kIdcComboLines)),
                  (std::vector<std::string>{"线路0", "线路2", "线路3", "线路4", "线路5", "线路6"}));
        EXPECT_EQ(Box(d, kIdcComboLines)->currentIndex(), 0);
        EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticPublicAddress), "203.0.113.7");
        const auto cached = catalog::ReadCatalogueCache(work.path() / "seti.dat", kLoopbackLines);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->servers, servers);

        // Another 0x465 (the tray's number) changes nothing; nor does a second ready message.
        SetLines(Lines(2));
        d.SendMessage(framework::kWmNetCheckDone, 0, 0);
        d.SendMessage(framework::kWmNetCheckDone, 0, framework::kReadyParam);
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6);
    });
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

TEST_F(MainWindow, FailedCatalogueSaysSoAndOffersWhatItHas)
{
    SetLines(Lines(2));
    state.Catalogue().SetState(catalog::kNetCheckFailed);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), common::kLinesFailedText);
        EXPECT_EQ(Items(Box(d, kIdcComboLines)), (std::vector<std::string>{"线路0", "线路1"}));
        EXPECT_FALSE(std::filesystem::exists(work.path() / "seti.dat"));
    });
}

// The checks before any dial: nothing while the lines are not ready, the box of an account
// online elsewhere, the expired account's box and status, and the slow-line question.
TEST_F(MainWindow, ConnectChecksStopBeforeTheDial)
{
    struct Case
    {
        const char* name;
        int online;
        int expired;
        int rtt;
        std::vector<std::string> boxes;
        std::string status;
    };
    const std::string slow = std::string(common::kSlowLineQuestion);
    const Case cases[] = {
        {"online elsewhere",
         1,
         0,
         20,
         {"您的账号已经登录了加速服务器，请联系在线客服！"},
         "成功登录"},
        {"expired", 0, 1, 20, {"用户已经过期,请点击在线充值！"}, "用户已经过期，请购买服务！"},
        {"249 ms", 0, 0, 249, {slow}, "成功登录"},
        {"250 ms", 0, 0, 250, {slow}, "成功登录"},
        {"1000 ms", 0, 0, 1000, {slow}, "成功登录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        state.login.alreadyOnline = c.online;
        state.login.expired = c.expired;
        catalog::ServerList servers = Lines(3);
        for (auto& s : servers) s.rtt = c.rtt;
        SetLines(servers);
        CTunrelDlg dialog(state, options);
        Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            boxes.clear();
            d.GetDlgItemAs<QAbstractButton>(kIdcButtonConnect)->click();
            ASSERT_TRUE(test::ProcessUntil([&] { return !d.Dialing(); }));
            EXPECT_EQ(BoxTexts(), c.boxes);
            if (c.rtt > 248) {
                EXPECT_EQ(boxes.at(0).buttons, common::MessageButtons::YesNoCancel);
            }
            EXPECT_EQ(boxes.at(0).icon, common::MessageIcon::None);
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), c.status);
            EXPECT_FALSE(d.Connected());
            EXPECT_FALSE(d.Dialer().IsConnected());
        });
    }
}

TEST_F(MainWindow, ConnectDoesNothingWhileTheLinesAreNotReady)
{
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        const int made = panesMade;
        boxes.clear();
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonConnect)->click();
        ASSERT_TRUE(test::ProcessUntil([&] { return !d.Dialing(); }));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "成功登录");
        test::Settle();
        EXPECT_EQ(panesMade, made);
    });
}

// One pane at a time: made once the window is on screen, made anew by each refresh, gone while
// the window is hidden and back when it is shown.
TEST_F(MainWindow, OneNewsPaneAfterRefreshesAndAfterHidingAndShowing)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        EXPECT_EQ(d.NewsPane()->geometry(), d.GetDlgItem(kIdcGroupNews)->geometry());
        for (int i = 0; i < 4; ++i) {
            d.RefreshNewsPane();
            test::ProcessUntil([&] { return d.NewsPane() != nullptr; });
        }
        EXPECT_EQ(panesMade, 5);
        EXPECT_EQ(livePanes.size(), 1u);

        d.hide();
        EXPECT_TRUE(test::ProcessUntil([&] { return livePanes.empty(); }));
        d.RefreshNewsPane();  // hidden: nothing is loaded
        test::Settle();
        EXPECT_TRUE(livePanes.empty());
        d.show();
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        EXPECT_EQ(livePanes.size(), 1u);
    });
    EXPECT_TRUE(livePanes.empty());
}

TEST_F(MainWindow, DesktopShortcutOnlyOncePerSettingsFile)
{
    for (int run = 0; run < 2; ++run) {
        CTunrelDlg dialog(state, options);
        Run(dialog, [](CTunrelDlg&) {});
    }
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(service::ReadSettingInt(service::kInformationSection, "shortcut", 0), 1);
}

// The game list dialog's pick is appended to the game box and shown; the server list dialog's
// choice is appended to the line box (twice when chosen twice) and the choice text changes.
// The news pane is loaded anew after each dialog.
TEST_F(MainWindow, GameAndLineDialogsAppendTheirChoice)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(test::ProcessUntil([&] { return d.NewsPane() != nullptr; }));
        int made = panesMade;
        OnNextDialog<CGameList>(d, [](CGameList& games) {
            games.SetDlgItemText(kIdcEditSearch, "lol");
            auto* list = games.GetDlgItemAs<QListWidget>(kIdcListGames);
            const QPoint centre = list->visualItemRect(list->item(0)).center();
            test::Press(list->viewport(), centre);
            test::Release(list->viewport(), centre);
        });
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonGamelist)->click();
        EXPECT_EQ(Box(d, kIdcComboGames)->currentText().toStdString(), "英雄联盟");
        EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));

        const catalog::ServerList servers = state.Catalogue().Servers();
        for (int round = 0; round < 2; ++round) {
            made = panesMade;
            int chosen = -1;
            OnNextDialog<CDailogIPList>(d, [&](CDailogIPList& lines) {
                auto* list = lines.GetDlgItemAs<QTreeWidget>(kIdcListServers);
                list->setCurrentItem(list->topLevelItem(2));
                chosen = lines.RowServers().at(2);
                lines.GetDlgItemAs<QAbstractButton>(kIdcButtonSelectGame)->click();
            });
            d.GetDlgItemAs<QAbstractButton>(kIdcButtonIplist)->click();
            ASSERT_GE(chosen, 0);
            EXPECT_EQ(Box(d, kIdcComboLines)->currentText().toStdString(), servers[chosen].name);
            EXPECT_EQ(Box(d, kIdcComboLines)->currentIndex(), Box(d, kIdcComboLines)->count() - 1);
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticLineChoice), "手动选择节点");
            EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));
        }
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6 + 2);
    });
}

// Cancelling the server list after a refresh still writes the new order to the cache file.
TEST_F(MainWindow, ServerListRefreshRewritesTheCacheEvenWhenCancelled)
{
    options.serverList.probe = [](const std::vector<std::string>& hosts) {
        std::vector<int> rtts(hosts.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) rtts[i] = 500 - static_cast<int>(i);
        return rtts;
    };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        std::filesystem::remove(work.path() / "seti.dat");
        OnNextDialog<CDailogIPList>(d, [&](CDailogIPList& lines) {
            lines.GetDlgItemAs<QAbstractButton>(kIdcButtonFlush)->click();
            EXPECT_TRUE(lines.RefreshRunning());
            test::ProcessUntil([&] { return !lines.RefreshRunning(); });
            EXPECT_TRUE(lines.Refreshed());
            lines.GetDlgItemAs<QAbstractButton>(kIdcButton1)->click();
        });
        d.GetDlgItemAs<QAbstractButton>(kIdcButtonIplist)->click();
        const auto cached = catalog::ReadCatalogueCache(work.path() / "seti.dat", kLoopbackLines);
        ASSERT_TRUE(cached);
        ASSERT_EQ(cached->servers.size(), 8u);
        EXPECT_EQ(cached->servers, state.Catalogue().Servers());
        EXPECT_EQ(cached->servers.front().name, "线路7");  // the fastest after the refresh
        EXPECT_EQ(Box(d, kIdcComboLines)->count(), 6);     // nothing chosen
    });
}

TEST_F(MainWindow, ElapsedTicksOfAStoppedWorkerAreIgnored)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        d.SendMessage(framework::kWmElapsedTick, 5, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
    });
}

// Work meant for a window on screen waits while it is hidden: the start-up progress stops where
// it is and goes on when the window shows again.
TEST_F(MainWindow, HiddenWindowHoldsItsProgress)
{
    options.startup.progressSteps = 100000;
    state.Catalogue().SetState(catalog::kNetCheckRunning);  // the bar stays until the lines
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        auto* bar = d.GetDlgItemAs<QProgressBar>(kIdcProgressStartup);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(d.Startup(), nullptr);
        ASSERT_TRUE(test::ProcessUntil([&] { return bar->value() > 2; }));
        d.hide();
        ASSERT_TRUE(test::ProcessUntil([&] { return d.Startup()->ProgressHeld(); }));
        const int held = bar->value();
        test::Settle();
        EXPECT_EQ(bar->value(), held);
        d.show();
        EXPECT_TRUE(test::ProcessUntil([&] { return bar->value() > held; }));
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    });
}

// The three links open their pages through xdg-open; 1036 opens the page of the login
// window's 1021. The system menu's About item opens the About box, which OK closes.
TEST_F(MainWindow, LinksAndTheAboutBox)
{
    const test::FakeBrowser browser;
    service::BuildSettings settings = service::DefaultBuildSettings();
    settings.passwordHelpPage = "http://127.0.0.1:9/lxwm.asp";
    settings.purchasePage = "http://127.0.0.1:9/zxgm.asp";
    settings.helpPage = "http://127.0.0.1:9/jszx.asp?SortID=3";
    settings.aboutLinkText = "www.example.test";
    service::ApplyBuildSettings(settings);

    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        for (int id : {kIdcButtonBack, kIdcButtonCz, kIdcButtonHelp})
            d.GetDlgItemAs<QAbstractButton>(id)->click();
        EXPECT_EQ(browser.WaitForOpened(3),
                  (std::vector<std::string>{"1|http://127.0.0.1:9/jszx.asp?SortID=3",
                                            "1|http://127.0.0.1:9/lxwm.asp",
                                            "1|http://127.0.0.1:9/zxgm.asp"}));

        bool shown = false;
        OnNextDialog<CAboutDlg>(d, [&](CAboutDlg& about) {
            shown = true;
            EXPECT_EQ(about.windowTitle().toStdString(), "OMBRIX");
            EXPECT_EQ(about.GetDlgItemText(kIdcAboutLink), "www.example.test");
            about.GetDlgItemAs<QAbstractButton>(kIdOk)->click();
        });
        d.SendMessage(framework::kWmSysCommand, framework::kIdmAbout | 0x3);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(d.isVisible());
    });
}

// The main window's dials go to the scripted NetworkManager on a bus of the test's own: the
// line's address chooses the outcome (127.0.0.14 fails, the others come up).
class MainWindowDial : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        peers_ = std::make_unique<test::MockNetworkManagerOnBus>();
        if (!peers_->skipReason().empty()) GTEST_SKIP() << peers_->skipReason();
        ASSERT_TRUE(peers_->problem().empty()) << peers_->problem();
        mock_ = &peers_->nm();
        // One tick at once, then none for the rest of the test: the texts come from the
        // ticks the test sends itself.
        options.elapsedInterval = std::chrono::hours(1);
        // The connected line answers from a script, a request a millisecond, a second apart
        // on the monitor's clock.
        test::ScriptMonitor(state.Monitor(), line_, std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        mock_ = nullptr;
        peers_.reset();
        MainWindow::TearDown();
    }
    static void Click(CTunrelDlg& d, int id) { d.GetDlgItemAs<QAbstractButton>(id)->click(); }
    // Clicks the button and waits until the dial (or hang-up) it started has returned.
    static bool ClickAndWaitForTheDial(CTunrelDlg& d, int id)
    {
        Click(d, id);
        return test::ProcessUntil([&] { return !d.Dialing(); });
    }
    static void Command(CTunrelDlg& d, int id)
    {
        d.SendMessage(framework::kWmCommand,
                      framework::MakeCommandParam(id, framework::Notification::Clicked));
    }
    static void Tick(CTunrelDlg& d, std::uintptr_t seconds, std::intptr_t connection)
    {
        d.SendMessage(framework::kWmElapsedTick, seconds, connection);
    }
    std::string Gateway(std::size_t add) const
    {
        return mock_->Events("add").at(add)["settings"]["vpn"]["data"]["gateway"];
    }
    bool NeverDefault(std::size_t add) const
    {
        return mock_->Events("add").at(add)["settings"]["ipv4"]["never-default"];
    }

    std::size_t Samples() const { return state.Monitor().Series().Samples().size(); }
    static CLineChart* Chart(CTunrelDlg& d) { return d.ConnectedLine()->Chart(); }

    std::unique_ptr<test::MockNetworkManagerOnBus> peers_;
    test::MockNetworkManager* mock_ = nullptr;  // peers_'s
    std::shared_ptr<test::ScriptedLine> line_ =
        std::make_shared<test::ScriptedLine>(test::TenRequestPattern());
};

// Connected: the window out of the way, connect hidden and disconnect shown, the lists locked,
// the line's name in the status line, LastLine updated, the clock running from 00:00:01. The
// tray's disconnect runs no address renewal; the button's does and reloads the news.
TEST_F(MainWindowDial, ConnectThenDisconnectFromTheTrayAndFromTheButton)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_EQ(Gateway(0), "127.0.0.21");
        EXPECT_TRUE(NeverDefault(0));  // the game tier's split tunnel
        EXPECT_TRUE(d.isHidden() || d.isMinimized());
        // Without a notification area (offscreen has none) the title says it is connected.
        EXPECT_EQ(d.windowTitle().toStdString(), "珀汐网络加速器 — 已连接 线路1");
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isEnabled());
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonDisconn)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcComboGames)->isEnabled());
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "线路1");
        EXPECT_EQ(state.lastLine, (session::LastLineRecord{"127.0.0.21", "线路1"}));
        // Hidden, the window lays out no time: its clock waits for it to show.
        ASSERT_NE(d.ElapsedTime(), nullptr);
        EXPECT_TRUE(test::ProcessUntil([&] { return d.ElapsedTime()->Held(); }));
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
        // A tick that reaches the hidden window is kept, not laid out, and shown with the window.
        const int texts = d.ElapsedTextsSet();
        Tick(d, 4, 1);
        EXPECT_EQ(d.ElapsedTextsSet(), texts);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:00");
        Command(d, kIdTrayShowWindow);
        EXPECT_EQ(d.ElapsedTextsSet(), texts + 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:04");
        // Then the clock's own count from its start (the test's tick was made up).
        EXPECT_TRUE(
            test::ProcessUntil([&] { return d.GetDlgItemText(kIdcEditElapsed) == "00:00:01"; }));

        // Game and line stay as they are while connected.
        boxes.clear();
        Click(d, kIdcButtonGamelist);
        Click(d, kIdcButtonIplist);
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{std::string(common::kGameLockedText),
                                                        std::string(common::kLineLockedText)}));

        const std::size_t deactivations = mock_->Events("deactivate").size();
        Command(d, kIdTrayDisconnect);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(d.windowTitle().toStdString(), "珀汐网络加速器");
        EXPECT_EQ(mock_->Events("deactivate").size(), deactivations + 1);
        EXPECT_EQ(renewals, 0);
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "连接断开");
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
        // The time shown stays; ticks of the stopped clock change nothing.
        Tick(d, 7, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:01");

        // The second connection counts from the start again; its clock rolls over after a day.
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        Command(d, kIdTrayShowWindow);
        EXPECT_TRUE(
            test::ProcessUntil([&] { return d.GetDlgItemText(kIdcEditElapsed) == "00:00:01"; }));
        Tick(d, 9, 1);
        EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), "00:00:01");
        for (auto [ticks, text] : std::vector<std::pair<int, const char*>>{
                 {59, "00:00:59"}, {60, "00:01:00"}, {86399, "23:59:59"}, {86400, "00:00:00"}}) {
            Tick(d, ticks, 2);
            EXPECT_EQ(d.GetDlgItemText(kIdcEditElapsed), text);
        }

        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        const int made = panesMade;
        Click(d, kIdcButtonDisconn);
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(renewals, 1);
        EXPECT_TRUE(test::ProcessUntil([&] { return panesMade == made + 1; }));
    });
}

// Before the lines are ready a last line of user.dat is dialled whatever the box shows; the
// catalogue record whose name the box showed becomes the last line.
TEST_F(MainWindowDial, LastLineIsDialledUntilTheLinesAreReady)
{
    session::WriteUserFile(platform::Utf8ToAnsi("英雄联盟;#127.0.0.31;线路1;"),
                           work.path() / "user.dat");
    state.Catalogue().SetState(catalog::kNetCheckRunning);
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_EQ(state.lineChoice, session::LineChoice::FromLast);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_EQ(Gateway(0), "127.0.0.31");
        EXPECT_EQ(state.lastLine, (session::LastLineRecord{"127.0.0.21", "线路1"}));
        Click(d, kIdcButtonDisconn);
        // The catalogue then settles: the connect that follows dials from the list.
        state.Catalogue().SetState(catalog::kNetCheckComplete);
    });
}

// A failed dial shows the dialer's box and "连接失败."; the window stays as it was. Accounts of
// other tiers dial the full tunnel.
TEST_F(MainWindowDial, FailedDialAndTheFullTunnelOfOtherTiers)
{
    catalog::ServerList servers = Lines(3);
    servers[0].address = "127.0.0.14";
    SetLines(servers);
    state.login.serviceTier = 1;
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        boxes.clear();
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        EXPECT_FALSE(d.Connected());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), "连接失败.");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
        EXPECT_FALSE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
        EXPECT_FALSE(NeverDefault(0));

        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        EXPECT_FALSE(NeverDefault(1));
        EXPECT_TRUE(mock_->Events("add").at(1)["settings"]["ipv4"]["route-data"].is_null() ||
                    mock_->Events("add").at(1)["settings"]["ipv4"]["route-data"].empty());
        Command(d, kIdTrayDisconnect);
    });
}

// The dial runs off the window's thread: while NetworkManager holds the VPN in its connect
// state the window's timers fire, it paints and its lists stay locked; the stop button, shown
// in the connect button's place, cancels the dial, which hangs up and leaves the window
// disconnected, with no box. A close during a dial ends the window once the cancelled dial
// has returned.
TEST_F(MainWindowDial, HeldDialKeepsTheWindowLiveAndCanBeCancelled)
{
    catalog::ServerList servers = Lines(3);
    servers[0].address = "127.0.0.16";  // the scripted NetworkManager never finishes it
    SetLines(servers);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed during the dial" : "cancelled by the connect button");
        CTunrelDlg dialog(state, options);
        // Should the press hold this thread, the dial ends by itself, so the test fails
        // rather than hangs.
        dialog.Dialer().SetDialTimeout(std::chrono::seconds(20));
        int ticks = 0;
        int paints = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        const std::size_t deactivations = mock_->Events("deactivate").size();
        const int result = Run(dialog, [&](CTunrelDlg& d) {
            ASSERT_TRUE(WaitReady());
            test::PaintCounter counter(&d, paints);
            boxes.clear();
            ticking.start(10);
            Click(d, kIdcButtonConnect);
            EXPECT_TRUE(d.Dialing());
            EXPECT_TRUE(test::ProcessUntil(
                [&] { return d.GetDlgItemText(kIdcStaticStatus) == common::kConnectingStatus; }));
            EXPECT_TRUE(test::ProcessUntil([&] { return mock_->Events("activate").size() == 1; }));
            const int ticksBefore = ticks;
            const int paintsBefore = paints;
            d.update();
            EXPECT_TRUE(test::ProcessUntil([&] { return ticks > ticksBefore + 2; }));
            EXPECT_TRUE(test::ProcessUntil([&] { return paints > paintsBefore; }));
            EXPECT_TRUE(d.Dialing());
            EXPECT_FALSE(d.GetDlgItem(kIdcComboLines)->isEnabled());
            EXPECT_FALSE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
            EXPECT_TRUE(d.GetDlgItem(kIdcButtonDisconn)->isVisible());
            EXPECT_EQ(d.GetDlgItem(kIdcButtonDisconn)->toolTip().toStdString(), "取消");
            if (close) {
                Click(d, kIdcButtonClose);
                EXPECT_TRUE(d.isVisible());  // until the dial has returned
                EXPECT_TRUE(test::ProcessUntil([&] { return d.isHidden(); }));
                return;
            }
            ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonDisconn));
            EXPECT_FALSE(d.Connected());
            EXPECT_FALSE(d.Dialer().IsConnected());
            EXPECT_EQ(d.GetDlgItemText(kIdcStaticStatus), common::kDisconnectedStatus);
            EXPECT_TRUE(d.GetDlgItem(kIdcButtonConnect)->isVisible());
            EXPECT_EQ(d.GetDlgItem(kIdcButtonDisconn)->toolTip().toStdString(),
                      "停止加速并断开连接");  // the skin's
            EXPECT_TRUE(d.GetDlgItem(kIdcComboLines)->isEnabled());
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            EXPECT_EQ(renewals, 0);  // a cancel is no disconnect
        });
        EXPECT_EQ(result, close ? kIdOk : kLeftOpen);
        EXPECT_FALSE(dialog.Dialing());
        EXPECT_GT(mock_->Events("deactivate").size(), deactivations);
    }
}

// Without a notification area (offscreen has none) the connected window is minimised and the
// desktop's notification service shows "已连接 LINE" with the action "打开", which brings the
// window back; a disconnect takes a notification that is still shown away.
TEST_F(MainWindowDial, NotificationLeadsBackWithoutANotificationArea)
{
    test::PrivateSessionBus session;
    ASSERT_TRUE(session.problem().empty()) << session.problem();
    test::TempDir logs;
    const std::string log = logs.File("notifications.log");
    test::BackgroundProgram daemon(
        "/usr/bin/python3", {"-m", "dbusmock", "--template", "notification_daemon", "-l", log});
    ASSERT_TRUE(daemon.started());
    ASSERT_EQ(
        test::RunProgram("/usr/bin/gdbus",
                         {"wait", "--session", "--timeout", "60", "org.freedesktop.Notifications"},
                         "", logs.path().string())
            .exit_code,
        0);
    const auto logged = [&log](const std::string& call) {
        return test::ReadFileBytes(log).find(call) != std::string::npos;
    };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(test::ProcessUntil([&] { return logged("Notify"); }));
        EXPECT_TRUE(logged("已连接 线路1")) << test::ReadFileBytes(log);
        EXPECT_TRUE(logged("打开")) << test::ReadFileBytes(log);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isMinimized() || d.isHidden(); }));
        // The user picks the action; the mock's first notification is number 1.
        ASSERT_EQ(
            test::RunProgram(
                "/usr/bin/gdbus",
                {"call", "--session", "-d", "org.freedesktop.Notifications", "-o",
                 "/org/freedesktop/Notifications", "-m", "org.freedesktop.DBus.Mock.EmitSignal",
                 "org.freedesktop.Notifications", "ActionInvoked", "us", "[<uint32 1>, <'open'>]"},
                "", logs.path().string())
                .exit_code,
            0);
        EXPECT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_FALSE(logged("CloseNotification"));  // the service closed it with the action
        // A second connection's notification goes with the disconnect.
        Command(d, kIdTrayDisconnect);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        Command(d, kIdTrayDisconnect);
        EXPECT_TRUE(test::ProcessUntil([&] { return logged("CloseNotification"); }));
    });
}

// While connected the line's chart covers the engine card and the tray's tooltip carries the
// figures; the monitor watches the tunnel's gateway (the dialled line's address in the scripted
// NetworkManager). Its samples are the client state's: hiding and showing the window loses
// none. The disconnect stops the monitor, hides the chart and makes the tooltip plain.
TEST_F(MainWindowDial, LineChartWhileConnected)
{
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(d.ConnectedLine());
        EXPECT_FALSE(Chart(d));  // the engine card shows; the chart comes with the connection
        EXPECT_FALSE(state.Monitor().Running());

        Box(d, kIdcComboLines)->setCurrentIndex(1);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected()) << (boxes.empty() ? "" : boxes.back().text);
        EXPECT_TRUE(state.Monitor().Running());
        ASSERT_TRUE(Chart(d));
        EXPECT_EQ(Chart(d)->geometry(), kLineChartRect);
        EXPECT_FALSE(Chart(d)->isHidden());
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() >= 100; }));
        // The tunnel's far end as the scripted NetworkManager reports it, not the server.
        const std::vector<std::string> addresses = line_->Addresses();
        EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()),
                  std::set<std::string>{"127.20.1.1"});

        // Shown from the tray: the chart with the samples of the monitor.
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_TRUE(Chart(d)->isVisible());
        EXPECT_EQ(Chart(d)->ShownSamples(), 60u);
        // Hidden (in the notification area; without one the window is only minimised), the
        // samples go on; shown again, none is lost.
        Command(d, kIdTrayHideWindow);
        d.hide();
        EXPECT_FALSE(Chart(d)->isVisible());
        const std::size_t hidden = Samples();
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() == session::kMonitorSamples; }));
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(test::ProcessUntil([&] { return d.isVisible() && !d.isMinimized(); }));
        EXPECT_GE(Samples(), hidden);
        EXPECT_TRUE(Chart(d)->isVisible());
        Chart(d)->SpanButton(kChartFiveMinutes)->click();
        EXPECT_EQ(Chart(d)->ShownSamples(), session::kMonitorSamples);
        EXPECT_EQ(Chart(d)->FigureTexts().mid(1), (QStringList{"平均 32 ms", "丢包 10%"}));
        ASSERT_TRUE(test::ProcessUntil(
            [&] { return d.Tray().ToolTip().find(" ms · 丢包 10%") != std::string::npos; }));

        Command(d, kIdTrayDisconnect);
        EXPECT_FALSE(d.Connected());
        EXPECT_FALSE(state.Monitor().Running());
        EXPECT_TRUE(Chart(d)->isHidden());
        EXPECT_EQ(d.Tray().ToolTip(), common::kTrayToolTip);
        // The figures stay in the client state.
        EXPECT_EQ(Samples(), session::kMonitorSamples);
    });
}

// The monitor watches the gateway NetworkManager reports for the tunnel, the line's server
// when it reports none; each connection starts an empty series.
TEST_F(MainWindowDial, LineMonitorWatchesTheGatewayOrTheServer)
{
    std::string gateway = "10.8.0.1";
    options.tunnelGateway = [&gateway] { return gateway; };
    CTunrelDlg dialog(state, options);
    Run(dialog, [&](CTunrelDlg& d) {
        ASSERT_TRUE(WaitReady());
        Box(d, kIdcComboLines)->setCurrentIndex(2);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(test::ProcessUntil([&] { return Samples() >= 3; }));
        Command(d, kIdTrayDisconnect);
        std::vector<std::string> addresses = line_->Addresses();
        EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()),
                  std::set<std::string>{"10.8.0.1"});

        gateway.clear();
        Command(d, kIdTrayShowWindow);
        ASSERT_TRUE(ClickAndWaitForTheDial(d, kIdcButtonConnect));
        ASSERT_TRUE(d.Connected());
        ASSERT_TRUE(
            test::ProcessUntil([&] { return line_->Addresses().size() > addresses.size(); }));
        Command(d, kIdTrayDisconnect);
        addresses = line_->Addresses();
        EXPECT_EQ(addresses.back(), "127.0.0.22");
    });
}

}  // namespace
}  // namespace ombrix::windows
