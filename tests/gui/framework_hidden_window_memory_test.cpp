// A hidden window's memory is let go once, after the delay, while it stays hidden; a window
// shown again before the delay keeps it, and each new hide starts the wait again. The default
// release also empties Qt's pixmap cache.

#include "event_loop_wait.h"
#include "gui/framework/hidden_window_memory.h"

#include <gtest/gtest.h>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

namespace ombrix::framework {
namespace {

using namespace std::chrono_literals;

TEST(HiddenWindowMemory, ReleasesOnceWhileTheWindowStaysHidden)
{
    QWidget window;
    int released = 0;
    auto* memory = new HiddenWindowMemory(window, 0ms, [&released] { ++released; });
    window.show();
    EXPECT_FALSE(memory->Pending());

    window.hide();
    EXPECT_TRUE(memory->Pending());
    ASSERT_TRUE(test::ProcessUntil([&] { return released == 1; }));
    EXPECT_FALSE(memory->Pending());
    test::Settle();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(memory->Releases(), 1);

    // Shown and hidden again: one release more.
    window.show();
    window.hide();
    ASSERT_TRUE(test::ProcessUntil([&] { return released == 2; }));
}

TEST(HiddenWindowMemory, AWindowShownAgainKeepsItsMemory)
{
    QWidget window;
    int released = 0;
    auto* memory = new HiddenWindowMemory(window, 1h, [&released] { ++released; });
    window.show();
    window.hide();
    EXPECT_TRUE(memory->Pending());
    window.show();
    EXPECT_FALSE(memory->Pending());
    test::Settle();
    EXPECT_EQ(released, 0);
}

TEST(HiddenWindowMemory, TheDefaultReleaseEmptiesThePixmapCache)
{
    QWidget window;
    new HiddenWindowMemory(window, 0ms);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    ASSERT_TRUE(QPixmapCache::insert(QStringLiteral("skin picture"), picture));
    window.show();
    window.hide();
    QPixmap found;
    EXPECT_TRUE(test::ProcessUntil(
        [&] { return !QPixmapCache::find(QStringLiteral("skin picture"), &found); }));
}

}  // namespace
}  // namespace ombrix::framework
