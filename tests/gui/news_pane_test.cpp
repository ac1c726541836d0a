#include "gui/news/news_pane.h"
#include "core/common/messages.h"
#include "core/common/trace.h"
#include "core/service/build_settings.h"
#include "gui/news/browser_view.h"
#include "gui/news/web_engine_conditions.h"
#include "gui/windows/news_link_pane.h"
#include "gui_test_support.h"
#include "support/local_http_server.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"
#include "support/trace_recorder.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ombrix::news {
namespace {

// Removes an environment variable for the lifetime of the object.
class UnsetEnv
{
public:
    // Copies the old value before unsetenv, which may invalidate the pointer getenv returned. Only
    // the name's pointer is kept, so the name must outlive the object, as a literal does.
    explicit UnsetEnv(const char* name) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::unsetenv(name);
    }
    ~UnsetEnv()
    {
        // A variable that was absent stays absent; one that was present but empty comes back
        // empty, which matters for switches read by presence.
        if (old_) ::setenv(name_, old_->c_str(), 1);
    }
    UnsetEnv(const UnsetEnv&) = delete;
    UnsetEnv& operator=(const UnsetEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Sets a Qt application attribute for the lifetime of the object.
class ScopedAttribute
{
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedAttribute(Qt::ApplicationAttribute attribute, bool on)
        : attribute_(attribute), old_(QCoreApplication::testAttribute(attribute))
    {
        QCoreApplication::setAttribute(attribute_, on);
    }
    ~ScopedAttribute() { QCoreApplication::setAttribute(attribute_, old_); }
    ScopedAttribute(const ScopedAttribute&) = delete;
    ScopedAttribute& operator=(const ScopedAttribute&) = delete;

private:
    Qt::ApplicationAttribute attribute_;
    bool old_;
};

std::string Page(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// The links a page of the service might hold, one per row of kLinkRow pixels from the top.
struct PageLink
{
    const char* href;  // "OTHER": the other page of the test's service
    bool newWindow;
    // False where the engine itself refuses the link before asking the page (a local file
    // from a web page).
    bool asksThePage = true;
};
// Each link is 30 pixels high in its row of 40, leaving a gap of 10, so a click 15 pixels below a
// row's top hits the link's middle: row 2 spans 80 to 110 and is clicked at 95.
constexpr int kLinkRow = 40;
// The same-window link to the other page must stay last: it navigates the pane away, and the rows
// before it are checked against the links page still being shown.
const PageLink kLinks[] = {
    {"x-scheme://run?arg=1", false},
    {"file:///etc/hostname", false, false},
    {"mailto:someone@example.com", false},
    {"x-scheme://new-window", true},
    {"OTHER", true},
    {"OTHER", false},
};

// Places the links absolutely, so a row's position follows from its index and not from fonts.
// Addresses go in unescaped and must hold no quotes.
std::string LinksPage(const std::string& other)
{
    std::string body;
    int row = 0;
    for (const PageLink& link : kLinks) {
        const std::string href = std::string(link.href) == "OTHER" ? other : link.href;
        body += "<a style=\"position:absolute;left:0;top:" + std::to_string(row * kLinkRow) +
                "px;width:300px;height:30px;display:block;background:#ccc\" href=\"" + href + "\"" +
                (link.newWindow ? " target=\"_blank\"" : "") + ">" + href + "</a>";
        ++row;
    }
    return "<html><head><title>links</title></head><body style=\"margin:0\">" + body +
           "</body></html>";
}

// Moves the pointer over the view as a user does before a click, and clicks there; the page
// reports the link under the pointer, which decides what a click may open.
class Pointer
{
public:
    explicit Pointer(QWebEngineView* view) : surface_(view->focusProxy())
    {
        connection_ = QObject::connect(view->page(), &QWebEnginePage::linkHovered,
                                       [this](const QString& url) { hovered_ = QUrl(url); });
    }
    ~Pointer() { QObject::disconnect(connection_); }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    bool ready() const { return surface_ != nullptr; }
    // True once the page reports `link` under the pointer (an empty one: no link).
    bool MoveTo(QPoint point, const std::string& link)
    {
        QTest::mouseMove(surface_, point);
        const QUrl expected(QString::fromStdString(link));
        return test::ProcessUntil([&] { return hovered_ == expected; });
    }
    void Click(QPoint point) { QTest::mouseClick(surface_, Qt::LeftButton, {}, point); }

private:
    QWidget* surface_;
    QUrl hovered_;
    QMetaObject::Connection connection_;
};

// A page whose scripts try to open windows on their own: window.open() and clicks of its own
// links for a new window, at once and a little later, and again in the handler of a click on
// something that is no link. The title counts the tries. Beside them, two links for a new
// window: a plain one and one whose own handler opens its address once more.
std::string ScriptedPage(const std::string& other, const std::string& twice,
                         const std::string& evil)
{
    const auto box = [](int row, const std::string& inner) {
        return "style=\"position:absolute;left:0;top:" + std::to_string(row * kLinkRow) +
               "px;width:300px;height:30px;display:block;background:#ccc\">" + inner;
    };
    return "<html><head><title>loading</title></head><body style=\"margin:0\">"
           "<a id=\"real\" target=\"_blank\" href=\"" +
           other + "\" " + box(0, "real") +
           "</a>"
           "<div id=\"box\" " +
           box(1, "box") +
           "</div>"
           "<a id=\"twice\" target=\"_blank\" href=\"" +
           twice + "\" onclick=\"window.open(this.href)\" " + box(2, "twice") +
           "</a>"
           "<a id=\"hidden\" target=\"_blank\" href=\"" +
           evil +
           "\" style=\"position:absolute;left:0;top:300px;width:1px;height:1px\"></a>"
           "<script>"
           "var tries = 0;"
           "function scripted() {"
           "  window.open('" +
           evil +
           "'); ++tries;"
           "  document.getElementById('hidden').click(); ++tries;"
           "}"
           "scripted(); scripted();"
           "setTimeout(function() { scripted(); scripted(); document.title = 'scripted ' + tries; "
           "}, 300);"
           "document.getElementById('box').addEventListener('click', function() {"
           "  scripted(); document.title = 'box clicked';"
           "});"
           "</script></body></html>";
}

// The service's news page and another page on 127.0.0.1; the news page address goes into the
// build settings for the test.
class NewsPane : public ::testing::Test
{
protected:
    // A pane on screen at 400 x 400 whose links go to a fake browser, with the trace recorded.
    struct PaneOnScreen
    {
        PaneOnScreen()
        {
            pane.resize(400, 400);
            pane.show();
        }
        const test::FakeBrowser browser;
        const test::TraceRecording trace;
        CHtmlWeb pane;
    };
    void SetUp() override
    {
        server_.server().Get("/rssnew.html",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 Record("/rssnew.html");
                                 res.set_content(Page("news"), "text/html; charset=utf-8");
                             });
        server_.server().Get("/links.html",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 Record("/links.html");
                                 res.set_content(LinksPage(OtherUrl()), "text/html; charset=utf-8");
                             });
        server_.server().Get("/scripted.html",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 Record("/scripted.html");
                                 res.set_content(ScriptedPage(OtherUrl(), TwiceUrl(), EvilUrl()),
                                                 "text/html; charset=utf-8");
                             });
        server_.server().Get("/other.html",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 Record("/other.html");
                                 res.set_content(Page("other"), "text/html; charset=utf-8");
                             });
        ASSERT_TRUE(server_.Start());
        service::BuildSettings settings = service::CurrentBuildSettings();
        settings.newsPage = NewsUrl();
        service::ApplyBuildSettings(settings);
    }

    std::string NewsUrl() const { return server_.Url("/rssnew.html"); }
    std::string OtherUrl() const { return server_.Url("/other.html"); }
    std::string LinksUrl() const { return server_.Url("/links.html"); }
    std::string ScriptedUrl() const { return server_.Url("/scripted.html"); }
    std::string TwiceUrl() const { return server_.Url("/other.html?twice"); }
    std::string EvilUrl() const { return server_.Url("/other.html?unasked"); }

    std::vector<std::string> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Waits (bounded) until the view has finished loading; the load's result.
    static bool Loads(QWebEngineView* view)
    {
        // The load must have been started just before, with no event loop run in between: a finish
        // signalled before the connection is missed, and the wait then runs out and gives false.
        std::optional<bool> finished;
        const auto connection =
            QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { finished = ok; });
        test::ProcessUntil([&] { return finished.has_value(); });
        // The slot writes to the local variable, so it must not stay connected after the return.
        QObject::disconnect(connection);
        return finished.value_or(false);
    }

private:
    void Record(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
    }

    test::ScopedProcessSettings settings_;
    test::LocalHttpServer server_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST_F(NewsPane, ShowPageLoadsTheNewsPageOrTheGivenAddress)
{
    ASSERT_EQ(WebEngineRefusal(CurrentWebEngineConditions()), "");
    test::TempDir dir;
    const auto file = dir.Write("page.html", Page("file"));
    // The request lists are cumulative: the empty address loads the news page, the second adds the
    // other page, and the local file adds nothing because no server is asked.
    const struct
    {
        std::string url;
        std::string loaded;
        std::string title;
        std::vector<std::string> requests;
    } cases[] = {
        {"", NewsUrl(), "news", {"/rssnew.html"}},
        {OtherUrl(), OtherUrl(), "other", {"/rssnew.html", "/other.html"}},
        {"file://" + file.string(),
         "file://" + file.string(),
         "file",
         {"/rssnew.html", "/other.html"}},
    };
    CHtmlWeb pane;
    pane.resize(200, 200);
    pane.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        pane.ShowPage(c.url);
        ASSERT_TRUE(Loads(pane.View()));
        EXPECT_EQ(pane.View()->url().toString().toStdString(), c.loaded);
        EXPECT_EQ(pane.View()->title().toStdString(), c.title);
        EXPECT_EQ(Requests(), c.requests);
    }
    EXPECT_EQ(pane.View()->geometry(), pane.rect()) << "the view fills the pane";
}

// A page that cannot be loaded shows the pane's own Chinese link and note, never the engine's
// error page; the next page that loads brings the view back.
TEST_F(NewsPane, UnloadablePageShowsTheChineseFallbackUntilAPageLoads)
{
    ASSERT_EQ(WebEngineRefusal(CurrentWebEngineConditions()), "");
    test::LocalHttpServer failing;
    failing.server().Get("/missing.html", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    failing.server().Get("/broken.html", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("", "text/html");
    });
    ASSERT_TRUE(failing.Start());
    // A port nobody listens on: the connection is refused.
    test::LocalHttpServer closed;
    ASSERT_TRUE(closed.Start());
    // The address is taken while the server runs; after Stop its port refuses connections.
    const std::string refused = closed.Url("/rssnew.html");
    closed.Stop();

    CHtmlWeb pane;
    pane.resize(200, 200);
    pane.show();
    // One failure per kind: no connection, an error status with a body the engine could show, and
    // an error status with no body.
    const std::string failures[] = {refused, failing.Url("/missing.html"),
                                    failing.Url("/broken.html")};
    for (const std::string& url : failures) {
        SCOPED_TRACE(url);
        pane.ShowPage(url);
        EXPECT_TRUE(test::ProcessUntil([&] { return pane.ShowsFallback(); }));
        ASSERT_NE(pane.Fallback(), nullptr);
        EXPECT_TRUE(pane.Fallback()->isVisible());
        EXPECT_FALSE(pane.View()->isVisible());
        EXPECT_NE(pane.Fallback()->Link()->text().toStdString().find("最新消息"),
                  std::string::npos);
        ASSERT_NE(pane.Fallback()->Note(), nullptr);
        EXPECT_EQ(pane.Fallback()->Note()->text().toStdString(), common::kNewsFailedText);
        // The fallback links to the news page, not to the address that failed.
        EXPECT_EQ(pane.Fallback()->Url(), NewsUrl());

        // The empty address loads the working news page, so each round begins with the view
        // visible again and the fallback gone.
        pane.ShowPage({});
        EXPECT_TRUE(test::ProcessUntil([&] { return !pane.ShowsFallback(); }));
        EXPECT_TRUE(pane.View()->isVisible());
        EXPECT_EQ(pane.View()->title().toStdString(), "news");
    }
}

// A link of the page leaves the pane only for a web page: a scheme handler, a file or a mail
// program is refused and noted in the trace; a web page for a new window goes to the browser.
TEST_F(NewsPane, LinksOfThePageOpenOnlyWebPages)
{
    ASSERT_EQ(WebEngineRefusal(CurrentWebEngineConditions()), "");
    PaneOnScreen onScreen;
    CHtmlWeb& pane = onScreen.pane;
    pane.ShowPage(LinksUrl());
    ASSERT_TRUE(Loads(pane.View()));
    ASSERT_EQ(pane.View()->title().toStdString(), "links");
    Pointer pointer(pane.View());
    ASSERT_TRUE(pointer.ready());
    // Over the link first, as a user's pointer is; the engine's own refusals may never say.
    const auto click = [&](int row) {
        const QPoint at(20, row * kLinkRow + 15);
        if (row < static_cast<int>(std::size(kLinks))) {
            const std::string href =
                std::string(kLinks[row].href) == "OTHER" ? OtherUrl() : kLinks[row].href;
            pointer.MoveTo(at, href);
        }
        pointer.Click(at);
    };
    // The first click only wakes the view's input; it lands below the links.
    click(static_cast<int>(std::size(kLinks)) + 1);
    test::Settle();

    std::size_t opened = 0;
    for (int row = 0; row < static_cast<int>(std::size(kLinks)); ++row) {
        const PageLink& link = kLinks[row];
        const std::string href = std::string(link.href) == "OTHER" ? OtherUrl() : link.href;
        SCOPED_TRACE(href);
        const bool web = href == OtherUrl();
        if (web && !link.newWindow) {
            click(row);
            ASSERT_TRUE(Loads(pane.View()));
            EXPECT_EQ(pane.View()->url().toString().toStdString(), OtherUrl());
            continue;
        }
        if (web) {
            click(row);
            ++opened;
            EXPECT_EQ(onScreen.browser.WaitForOpened(opened).size(), opened);
            continue;
        }
        click(row);
        if (link.asksThePage)
            EXPECT_TRUE(test::ProcessUntil([&] { return onScreen.trace.Holds(href); }))
                << "no refusal in the trace: " << onScreen.trace.Text();
        test::Settle();
        EXPECT_EQ(pane.View()->url().toString().toStdString(), LinksUrl());
    }
    EXPECT_EQ(onScreen.browser.Opened(), std::vector<std::string>(opened, "1|" + OtherUrl()));
}

// Scripts of the page open no browser, neither on their own nor in the handler of a click on
// something else; a link the user clicks opens it once, whatever the link's own handler adds.
TEST_F(NewsPane, OnlyALinkTheUserClickedOpensTheBrowser)
{
    ASSERT_EQ(WebEngineRefusal(CurrentWebEngineConditions()), "");
    PaneOnScreen onScreen;
    CHtmlWeb& pane = onScreen.pane;
    EXPECT_FALSE(pane.View()->page()->settings()->testAttribute(
        QWebEngineSettings::JavascriptCanOpenWindows));
    pane.ShowPage(ScriptedUrl());
    ASSERT_TRUE(Loads(pane.View()));
    Pointer pointer(pane.View());
    ASSERT_TRUE(pointer.ready());
    const auto row = [](int r) { return QPoint(20, r * kLinkRow + 15); };
    // The first click only wakes the view's input; it lands below everything.
    pointer.Click(row(8));
    ASSERT_TRUE(test::ProcessUntil([&] { return pane.View()->title() == "scripted 8"; }))
        << pane.View()->title().toStdString();
    test::Settle();
    EXPECT_TRUE(onScreen.browser.Opened().empty()) << "the page's own scripts opened the browser";

    // A click on no link: its handler's tries are refused, and the trace says so.
    ASSERT_TRUE(pointer.MoveTo(row(1), ""));
    pointer.Click(row(1));
    ASSERT_TRUE(test::ProcessUntil([&] { return pane.View()->title() == "box clicked"; }));
    EXPECT_TRUE(test::ProcessUntil([&] {
        return onScreen.trace.Holds(
            "news pane: new window not opened (the user clicked no link): " + EvilUrl());
    })) << onScreen.trace.Text();
    test::Settle();
    EXPECT_TRUE(onScreen.browser.Opened().empty()) << "a click on no link opened the browser";

    // The user's click on a link opens it, once.
    ASSERT_TRUE(pointer.MoveTo(row(0), OtherUrl()));
    pointer.Click(row(0));
    EXPECT_EQ(onScreen.browser.WaitForOpened(1), std::vector<std::string>{"1|" + OtherUrl()});

    // A link whose handler opens its address too: still one window for the click.
    ASSERT_TRUE(pointer.MoveTo(row(2), TwiceUrl()));
    pointer.Click(row(2));
    EXPECT_EQ(onScreen.browser.WaitForOpened(2).size(), 2u);
    test::Settle(std::chrono::milliseconds(500));
    EXPECT_EQ(onScreen.browser.Opened(),
              (std::vector<std::string>{"1|" + OtherUrl(), "1|" + TwiceUrl()}));
    EXPECT_EQ(Requests(), std::vector<std::string>{"/scripted.html"}) << "nothing opened inside";
}

// The main window's refresh: the old pane goes before the new one comes, five times in a row.
// One pane at a time exists, and each destroyed pane's renderer process ends.
TEST_F(NewsPane, RefreshingFiveTimesKeepsOnePaneAndEndsTheRenderers)
{
    QWidget window;
    window.resize(400, 400);
    window.show();
    const QRect place(7, 161, 143, 139);
    QWidget* pane = nullptr;
    std::set<qint64> renderers;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Deleting null in the first round does nothing; later it removes the old pane first,
        // which the count of 1 below depends on.
        delete pane;
        pane = CreateNewsPane(&window, place);
        auto* web = qobject_cast<CHtmlWeb*>(pane);
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(CHtmlWeb::LiveCount(), 1);
        EXPECT_EQ(web->parentWidget(), &window);
        EXPECT_EQ(web->geometry(), place);
        EXPECT_TRUE(web->isVisible());
        ASSERT_TRUE(Loads(web->View()));
        EXPECT_EQ(web->View()->url().toString().toStdString(), NewsUrl());
        // Read after the load, when a renderer exists. The set keeps a process shared by two
        // rounds only once.
        const qint64 pid = web->View()->page()->renderProcessPid();
        EXPECT_GT(pid, 0);
        renderers.insert(pid);
    }
    delete pane;
    EXPECT_EQ(CHtmlWeb::LiveCount(), 0);
    EXPECT_EQ(Requests().size(), 5u);
    // Signal 0 sends nothing and only asks whether the process exists. Renderers end some time
    // after their page is destroyed, so the count is polled down to 0.
    const auto alive = [&] {
        return std::count_if(renderers.begin(), renderers.end(),
                             [](qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; });
    };
    EXPECT_TRUE(test::ProcessUntil([&] { return alive() == 0; }))
        << alive() << " of " << renderers.size() << " renderers are still running";
}

TEST(WebEngineConditions, RefuseWhatWouldEndTheProcess)
{
    // A set of conditions that is accepted; each case changes a fresh copy, so no change carries
    // over to the next.
    const WebEngineConditions good{true, false, false, true, true};
    const struct
    {
        const char* what;
        void (*change)(WebEngineConditions&);
        bool refused;
    } cases[] = {
        {"an ordinary user with the sandbox", [](WebEngineConditions&) {}, false},
        {"an ordinary user without the sandbox",
         [](WebEngineConditions& c) { c.sandboxOff = true; }, false},
        {"root without the sandbox", [](WebEngineConditions& c) { c.root = c.sandboxOff = true; },
         false},
        {"root with the sandbox", [](WebEngineConditions& c) { c.root = true; }, true},
        {"no widget application", [](WebEngineConditions& c) { c.widgetApplication = false; },
         true},
        {"no shared contexts", [](WebEngineConditions& c) { c.sharedContexts = false; }, true},
        {"no helper program", [](WebEngineConditions& c) { c.helperFound = false; }, true},
    };
    for (const auto& c : cases) {
        WebEngineConditions conditions = good;
        c.change(conditions);
        EXPECT_EQ(!WebEngineRefusal(conditions).empty(), c.refused) << c.what;
    }
}

TEST(WebEngineConditions, FollowTheSandboxSwitches)
{
    // Both switches are cleared first, so a setting of the surrounding environment cannot decide
    // the result.
    UnsetEnv off("QTWEBENGINE_DISABLE_SANDBOX");
    UnsetEnv flags("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_FALSE(CurrentWebEngineConditions().sandboxOff);
    // A flag counts only as a whole word: two spaces before --no-sandbox do no harm, while
    // --no-sandboxes is a different flag.
    const struct
    {
        const char* name;
        const char* value;
        bool sandboxOff;
    } cases[] = {
        {"QTWEBENGINE_DISABLE_SANDBOX", "1", true},
        {"QTWEBENGINE_DISABLE_SANDBOX", "", true},  // Qt looks only at its presence
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", true},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu  --no-sandbox", true},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandboxes", false},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", false},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env(c.name, c.value);
        EXPECT_EQ(CurrentWebEngineConditions().sandboxOff, c.sandboxOff)
            << c.name << "=" << c.value;
    }
    const WebEngineConditions now = CurrentWebEngineConditions();
    EXPECT_TRUE(now.widgetApplication);
    EXPECT_EQ(now.root, ::geteuid() == 0);
    EXPECT_TRUE(now.sharedContexts) << "PrepareNewsPane ran before the application";
    EXPECT_TRUE(now.helperFound);
}

// Where the engine would refuse to start, the pane is a link to the news page that opens in
// the browser, and no engine is started.
TEST_F(NewsPane, FallsBackToALinkWhereTheEngineWouldRefuse)
{
    const test::FakeBrowser browser;

    // Setting the attribute after the application exists makes Qt warn; it is read all the same.
    struct Refusal
    {
        const char* what;
        // The returned handle keeps the refusing condition in force while it lives.
        // shared_ptr<void> hides the type yet still runs the right destructor.
        std::function<std::shared_ptr<void>()> apply;
    };
    std::vector<Refusal> refusals = {
        {"OpenGL contexts not shared",
         [] { return std::make_shared<ScopedAttribute>(Qt::AA_ShareOpenGLContexts, false); }},
    };
    // An active sandbox is a reason to refuse only for root, so this case needs the tests to run
    // as root.
    if (::geteuid() == 0)
        refusals.push_back(
            {"root with the sandbox", [] {
                 // Built piecewise because UnsetEnv can be neither copied nor moved. Both
                 // variables go, as either can switch the sandbox off and lift the refusal.
                 return std::shared_ptr<void>(std::make_shared<std::pair<UnsetEnv, UnsetEnv>>(
                     std::piecewise_construct, std::forward_as_tuple("QTWEBENGINE_DISABLE_SANDBOX"),
                     std::forward_as_tuple("QTWEBENGINE_CHROMIUM_FLAGS")));
             }});
    QWidget window;
    window.resize(400, 400);
    window.show();
    const QRect place(7, 161, 143, 139);
    int clicks = 0;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Declared before the pane, so the pane is destroyed first and the condition lifted after
        // it.
        const std::shared_ptr<void> applied = r.apply();
        ASSERT_NE(WebEngineRefusal(CurrentWebEngineConditions()), "");
        std::unique_ptr<QWidget> pane(CreateNewsPane(&window, place));
        auto* link = qobject_cast<windows::CNewsLinkPane*>(pane.get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(CHtmlWeb::LiveCount(), 0);
        EXPECT_EQ(link->parentWidget(), &window);
        EXPECT_EQ(link->geometry(), place);
        EXPECT_TRUE(link->isVisible());
        EXPECT_EQ(link->Url(), NewsUrl());
        EXPECT_TRUE(link->Link()->text().contains(QString::fromUtf8(common::kNewsLinkText)));
        QTest::mouseClick(link->Link(), Qt::LeftButton, {}, link->Link()->rect().center());
        ++clicks;
        EXPECT_EQ(browser.WaitForOpened(clicks).size(), static_cast<std::size_t>(clicks));
    }
    EXPECT_EQ(browser.Opened(), std::vector<std::string>(clicks, "1|" + NewsUrl()));
    EXPECT_TRUE(Requests().empty()) << "nothing loaded the page";
}

}  // namespace
}  // namespace ombrix::news
