// The news pane's life in a window, as the main window lives it, with the kind of pane chosen by
// the window system: on Wayland the host makes the browser view in the client's own process once
// it has been painted, the view goes when the window is hidden or minimised and a new one comes
// when it is back. The view is a stand-in here (the real one, the module's, is tested by
// gui_windows_news_view); the window system is named to the host, so this runs offscreen.

#include "gui/windows/news_pane_host.h"
#include "gui/windows/news_pane_slot.h"

#include "gui/windows/news_link_pane.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace ombrix::windows {
namespace {

using State = NewsPaneHost::State;

const QRect kPlace(7, 161, 143, 139);
const std::string kUrl = "http://127.0.0.1:9/rssnew.html";

// Counts the views it makes and knows which of them still exist.
class FakeViews
{
public:
    std::function<QWidget*(QWidget*, const std::string&)> Maker(bool fails = false)
    {
        return [this, fails](QWidget* parent, const std::string& url) -> QWidget* {
            urls_.push_back(url);
            if (fails) return nullptr;
            auto* view = new QWidget(parent);
            views_.emplace_back(view);
            return view;
        };
    }
    int Made() const { return static_cast<int>(views_.size()); }
    int Alive() const
    {
        int alive = 0;
        for (const QPointer<QWidget>& view : views_) alive += view ? 1 : 0;
        return alive;
    }
    QWidget* Last() const { return views_.empty() ? nullptr : views_.back().data(); }
    const std::vector<std::string>& Urls() const { return urls_; }

private:
    std::vector<QPointer<QWidget>> views_;
    std::vector<std::string> urls_;
};

NewsPaneHostOptions OnWayland(FakeViews& views, bool fails = false)
{
    NewsPaneHostOptions options;
    options.program = "/nonexistent/ombrix-news";  // never started on Wayland
    options.platform = "wayland";
    options.createView = views.Maker(fails);
    return options;
}

TEST(NewsPaneKind, FollowsTheWindowSystem)
{
    struct Case
    {
        const char* platform;
        NewsPaneKind kind;
    };
    const Case cases[] = {
        {"xcb", NewsPaneKind::Program},
        {"wayland", NewsPaneKind::InProcess},
        {"wayland-egl", NewsPaneKind::InProcess},
        {"offscreen", NewsPaneKind::Link},
        {"minimal", NewsPaneKind::Link},
        {"", NewsPaneKind::Link},
        {"xcbx", NewsPaneKind::Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(NewsPaneKindFor(c.platform), c.kind);
    }
}

TEST(NewsPaneHostOnWayland, MakesTheViewInThisProcessOnceItIsPainted)
{
    FakeViews views;
    QWidget window;
    window.resize(400, 400);
    NewsPaneHost host(&window, kPlace, kUrl, OnWayland(views));
    // Not before the window around it is on screen and painted.
    EXPECT_EQ(host.CurrentState(), State::Starting);
    EXPECT_EQ(views.Made(), 0);
    window.show();
    ASSERT_TRUE(test::ProcessUntil([&] { return host.CurrentState() == State::InProcess; }));
    ASSERT_EQ(views.Made(), 1);
    EXPECT_EQ(views.Urls(), std::vector<std::string>{kUrl});
    EXPECT_EQ(host.InProcessView(), views.Last());
    EXPECT_EQ(views.Last()->parentWidget(), &host);
    EXPECT_TRUE(views.Last()->isVisible());
    // The view fills the host; no program and no link.
    EXPECT_TRUE(test::ProcessUntil([&] { return views.Last()->geometry() == host.rect(); }));
    EXPECT_EQ(host.ProcessId(), 0);
    EXPECT_EQ(host.EmbeddedWindow(), nullptr);
    EXPECT_EQ(host.LinkPane(), nullptr);
}

TEST(NewsPaneHostOnWayland, ShowsTheLinkWhenNoViewCanBeMade)
{
    FakeViews views;
    QWidget window;
    window.resize(400, 400);
    window.show();
    NewsPaneHost host(&window, kPlace, kUrl, OnWayland(views, true));
    ASSERT_TRUE(test::ProcessUntil([&] { return host.CurrentState() == State::Link; }));
    EXPECT_EQ(views.Urls().size(), 1u);
    ASSERT_NE(host.LinkPane(), nullptr);
    EXPECT_EQ(host.LinkPane()->Url(), kUrl);
    EXPECT_TRUE(host.LinkPane()->isVisible());
    EXPECT_EQ(host.InProcessView(), nullptr);
}

// The main window's way: a slot making a host per pane.
class NewsPaneSlotOnWayland : public ::testing::Test
{
protected:
    NewsPaneSlotOnWayland()
        : slot_(
              window_,
              [this](QWidget* parent, const QRect& area) -> QWidget* {
                  ++hosts_;
                  return new NewsPaneHost(parent, area, kUrl, OnWayland(views_));
              },
              [] { return kPlace; })
    {
        window_.resize(400, 400);
    }

    NewsPaneHost* Host() const { return qobject_cast<NewsPaneHost*>(slot_.Pane()); }
    bool ViewShown() const
    {
        return Host() && Host()->CurrentState() == State::InProcess && Host()->InProcessView() &&
               Host()->InProcessView()->isVisible();
    }

    QWidget window_;
    FakeViews views_;
    int hosts_ = 0;
    NewsPaneSlot slot_;
};

TEST_F(NewsPaneSlotOnWayland, TheViewComesWithTheFirstShowAndGoesWhileHidden)
{
    // Asked for before the window is shown: nothing is made yet.
    slot_.Refresh();
    test::Settle(std::chrono::milliseconds(100));
    EXPECT_EQ(slot_.Pane(), nullptr);
    EXPECT_EQ(views_.Made(), 0);

    window_.show();
    slot_.WindowOnScreen();
    ASSERT_TRUE(test::ProcessUntil([&] { return ViewShown(); }));
    EXPECT_EQ(views_.Made(), 1);
    EXPECT_EQ(Host()->geometry(), kPlace);

    // Hidden (in the notification area): host and view are destroyed at once.
    window_.hide();
    slot_.WindowOffScreen();
    EXPECT_EQ(slot_.Pane(), nullptr);
    EXPECT_EQ(views_.Alive(), 0);
    // Nothing comes back while the window stays hidden, a refresh included.
    slot_.Refresh();
    test::Settle(std::chrono::milliseconds(100));
    EXPECT_EQ(slot_.Pane(), nullptr);
    EXPECT_EQ(views_.Made(), 1);

    // Shown again: a new view.
    window_.show();
    slot_.WindowOnScreen();
    ASSERT_TRUE(test::ProcessUntil([&] { return ViewShown(); }));
    EXPECT_EQ(views_.Made(), 2);
    EXPECT_EQ(views_.Alive(), 1);

    // Minimised: gone again; restored: back.
    window_.showMinimized();
    slot_.WindowOffScreen();
    EXPECT_EQ(views_.Alive(), 0);
    window_.showNormal();
    slot_.WindowOnScreen();
    ASSERT_TRUE(test::ProcessUntil([&] { return ViewShown(); }));
    EXPECT_EQ(views_.Made(), 3);

    // The window's end takes the last one.
    slot_.Destroy();
    EXPECT_EQ(views_.Alive(), 0);
    EXPECT_EQ(hosts_, 3);
}

TEST_F(NewsPaneSlotOnWayland, ARefreshReplacesTheViewKeepingOne)
{
    window_.show();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        slot_.Refresh();
        EXPECT_EQ(views_.Alive(), 0) << "the old view goes before the new one comes";
        ASSERT_TRUE(test::ProcessUntil([&] { return ViewShown(); }));
        EXPECT_EQ(views_.Made(), round);
        EXPECT_EQ(views_.Alive(), 1);
    }
}

}  // namespace
}  // namespace ombrix::windows
