// The news pane's browser view in the client's own process, as on Wayland: the view's module
// (ombrix-news-view.so of the build) loaded by the client's loader, which links no browser
// engine itself. The view shows a page of 127.0.0.1; the page's own scripts open no window,
// only the user's click on a link opens the browser (its refusals reach the client's trace
// through the module); destroying the view ends its renderer. Offscreen, with the engine
// prepared before the application as the client prepares it on Wayland.

#include "gui/windows/news_view_loader.h"

#include "gui/news/web_engine_conditions.h"
#include "gui/windows/news_pane_host.h"
#include "gui_test_support.h"
#include "support/local_http_server.h"
#include "support/trace_recorder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <signal.h>

#include <memory>
#include <optional>
#include <string>

// As in the pane's program: Chromium frees one of its objects with a sized delete of a smaller
// type when a page goes; only that check is off, and only in this program.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace ombrix::windows {
namespace {

constexpr int kRow = 40;

std::string Box(int row)
{
    return "style=\"position:absolute;left:0;top:" + std::to_string(row * kRow) +
           "px;width:300px;height:30px;display:block;background:#ccc\"";
}

// A link for a new window, a link to a mail program, and a script that tries window.open() and
// a click of a hidden link on its own; the title says when the script has run.
std::string NewsPage(const std::string& other, const std::string& evil)
{
    return "<html><head><title>loading</title></head><body style=\"margin:0\">"
           "<a target=\"_blank\" href=\"" +
           other + "\" " + Box(0) +
           ">other</a>"
           "<a href=\"mailto:someone@example.org\" " +
           Box(1) +
           ">mail</a>"
           "<a id=\"hidden\" target=\"_blank\" href=\"" +
           evil +
           "\" style=\"position:absolute;left:0;top:300px;width:1px;height:1px\"></a>"
           "<script>setTimeout(function() { window.open('" +
           evil +
           "'); document.getElementById('hidden').click(); document.title = 'news'; }, 200);"
           "</script></body></html>";
}

class NewsViewInProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server_.server().Get(
            "/rssnew.html", [this](const httplib::Request&, httplib::Response& res) {
                res.set_content(NewsPage(OtherUrl(), EvilUrl()), "text/html; charset=utf-8");
            });
        ASSERT_TRUE(server_.Start());
        window_.resize(400, 400);
        window_.show();
    }

    std::string NewsUrl() const { return server_.Url("/rssnew.html"); }
    std::string OtherUrl() const { return server_.Url("/other.html"); }
    std::string EvilUrl() const { return server_.Url("/other.html?unasked"); }

    static QWidget* Make(QWidget* parent, const std::string& url)
    {
        return CreateInProcessNewsView(parent, url, OMBRIX_NEWS_VIEW_MODULE);
    }

    test::LocalHttpServer server_;
    QWidget window_;
};

TEST_F(NewsViewInProcess, ShowsThePageAndOpensOnlyTheLinkTheUserClicked)
{
    ASSERT_EQ(news::WebEngineRefusal(news::CurrentWebEngineConditions()), "");
    const test::FakeBrowser browser;
    const test::TraceRecording trace;
    std::unique_ptr<QWidget> pane(Make(&window_, NewsUrl()));
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(pane->metaObject()->className(), "ombrix::news::CHtmlWeb");
    EXPECT_EQ(pane->parentWidget(), &window_);
    pane->setGeometry(0, 0, 400, 400);
    pane->show();
    auto* view = pane->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::ProcessUntil([&] { return view->title() == "news"; }))
        << view->title().toStdString();
    EXPECT_EQ(view->url().toString().toStdString(), NewsUrl());
    test::Settle();
    EXPECT_TRUE(browser.Opened().empty()) << "the page's script opened the browser";

    // The user's click on the link: the page reports the link under the pointer first.
    QWidget* surface = view->focusProxy();
    ASSERT_NE(surface, nullptr);
    QUrl hovered;
    QObject::connect(view->page(), &QWebEnginePage::linkHovered,
                     [&](const QString& url) { hovered = QUrl(url); });
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 8 * kRow));  // wakes the input
    // A link elsewhere than the web is refused, and the client's trace says so.
    const QPoint mail(20, kRow + 15);
    QTest::mouseMove(surface, mail);
    ASSERT_TRUE(test::ProcessUntil([&] { return hovered == QUrl("mailto:someone@example.org"); }));
    QTest::mouseClick(surface, Qt::LeftButton, {}, mail);
    EXPECT_TRUE(test::ProcessUntil([&] {
        return trace.Holds(
            "news pane: not opened (not an http or https address): mailto:someone@example.org");
    })) << trace.Text();
    const QPoint link(20, 15);
    QTest::mouseMove(surface, link);
    ASSERT_TRUE(
        test::ProcessUntil([&] { return hovered == QUrl(QString::fromStdString(OtherUrl())); }));
    QTest::mouseClick(surface, Qt::LeftButton, {}, link);
    EXPECT_EQ(browser.WaitForOpened(1), std::vector<std::string>{"1|" + OtherUrl()});
}

TEST_F(NewsViewInProcess, DestroyingTheViewEndsItsRenderer)
{
    std::unique_ptr<QWidget> pane(Make(&window_, NewsUrl()));
    ASSERT_NE(pane, nullptr);
    pane->show();
    auto* view = pane->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::ProcessUntil([&] { return view->page()->renderProcessPid() > 0; }));
    const qint64 renderer = view->page()->renderProcessPid();
    pane.reset();
    EXPECT_TRUE(test::ProcessUntil([&] { return ::kill(static_cast<pid_t>(renderer), 0) != 0; }))
        << "renderer " << renderer << " still runs";
}

// The host as the client makes it on Wayland, with the real module behind the loader.
TEST_F(NewsViewInProcess, TheHostOnWaylandShowsTheModulesView)
{
    NewsPaneHostOptions options;
    options.platform = "wayland";
    options.createView = &Make;
    NewsPaneHost host(&window_, QRect(7, 161, 143, 139), NewsUrl(), options);
    ASSERT_TRUE(
        test::ProcessUntil([&] { return host.CurrentState() == NewsPaneHost::State::InProcess; }));
    ASSERT_NE(host.InProcessView(), nullptr);
    auto* view = host.InProcessView()->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(test::ProcessUntil([&] { return view->title() == "news"; }));
}

TEST(NewsViewLoader, AMissingModuleMakesNoView)
{
    QWidget window;
    const test::TraceRecording trace;
    EXPECT_EQ(CreateInProcessNewsView(&window, "http://127.0.0.1:9/", "/nonexistent/view.so"),
              nullptr);
    EXPECT_TRUE(trace.Holds("news pane: no browser view in /nonexistent/view.so")) << trace.Text();
}

}  // namespace
}  // namespace ombrix::windows

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ombrix::news::PrepareWebEngine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
