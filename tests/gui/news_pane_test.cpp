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

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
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

// The trace lines written while the object lives.
class TraceRecorder final : public common::TraceSink
{
public:
    // Writers and readers share the mutex, so a line traced on another thread cannot change the
    // text while a test searches it.
    void Write(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        text_ += text;
    }
    bool Holds(const std::string& part) const
    {
        std::lock_guard lock(mutex_);
        return text_.find(part) != std::string::npos;
    }
    std::string Text() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The service's news page and another page on 127.0.0.1; the news page address goes into the
// build settings for the test.
class NewsPane : public ::testing::Test
{
protected:
    // Routes are set before the server starts, and its address is asked for only afterwards. The
    // links page is built at request time for the same reason: it contains the other page's
    // address. A failed assertion here keeps the test body from running.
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
        server_.server().Get("/other.html",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 Record("/other.html");
                                 res.set_content(Page("other"), "text/html; charset=utf-8");
                             });
        ASSERT_TRUE(server_.Start());
        // Changes one field of a copy of the current settings, so the other settings stay as they
        // were.
        service::BuildSettings settings = service::CurrentBuildSettings();
        settings.newsPage = NewsUrl();
        service::ApplyBuildSettings(settings);
    }

    std::string NewsUrl() const { return server_.Url("/rssnew.html"); }
    std::string OtherUrl() const { return server_.Url("/other.html"); }
    std::string LinksUrl() const { return server_.Url("/links.html"); }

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
    const test::FakeBrowser browser;
    auto trace = std::make_shared<TraceRecorder>();
    common::SetTraceSink(trace);
    // A shared_ptr runs its deleter even for a null pointer, so the sink is removed on each way
    // out, a failed ASSERT included. Declared before the pane, it goes after it, so the pane's
    // last lines are still recorded.
    const std::shared_ptr<void> untrace(nullptr, [](void*) { common::SetTraceSink(nullptr); });

    CHtmlWeb pane;
    pane.resize(400, 400);
    pane.show();
    pane.ShowPage(LinksUrl());
    ASSERT_TRUE(Loads(pane.View()));
    ASSERT_EQ(pane.View()->title().toStdString(), "links");
    // Mouse events sent to the view itself do not reach the page; the focus proxy is the widget
    // that takes its input.
    QWidget* surface = pane.View()->focusProxy();
    ASSERT_NE(surface, nullptr);
    const auto click = [&](int row) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, row * kLinkRow + 15));
    };
    // The first click only wakes the view's input; it lands below the links.
    click(static_cast<int>(std::size(kLinks)) + 1);
    // That click is at row 7, y = 295; the last link ends at 230.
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
            EXPECT_EQ(browser.WaitForOpened(opened).size(), opened);
            continue;
        }
        click(row);
        if (link.asksThePage)
            EXPECT_TRUE(test::ProcessUntil([&] { return trace->Holds(href); }))
                << "no refusal in the trace: " << trace->Text();
        // Gives a wrongly accepted navigation time to happen before the address is checked.
        test::Settle();
        EXPECT_EQ(pane.View()->url().toString().toStdString(), LinksUrl());
    }
    // One line per expected start, each with a single argument. A refused link that had reached
    // the browser would add a line of its own.
    EXPECT_EQ(browser.Opened(), std::vector<std::string>(opened, "1|" + OtherUrl()));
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
