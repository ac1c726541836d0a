#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "gui/framework/box_caption.h"
#include "gui/framework/dialog.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_pump.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace ombrix::framework {
namespace {

constexpr unsigned kReady = kWmNetCheckDone;  // 0x465
constexpr unsigned kDone = kWmRefreshDone;    // 0x466

class Window : public CDialog
{
public:
    explicit Window(const resources::DialogTemplate& t = resources::LoginDialogTemplate())
        : CDialog(t)
    {
        MapMessage(kReady, [this](std::uintptr_t, std::intptr_t lParam) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
            ++handled;
            if (onReady) onReady();
            return lParam * 2;
        });
        MapMessage(kDone, [this](std::uintptr_t, std::intptr_t) {
            ++done;
            return 0;
        });
    }
    using CDialog::MapMessage;
    std::function<void()> onInit;
    std::function<void()> onReady;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> handled{0};
    int done = 0;

protected:
    bool OnInitDialog() override
    {
        if (onInit) onInit();
        return true;
    }
};

TEST(WindowMessages, SendFromAWorkerWaitsForTheHandler)
{
    Window window;
    window.Create();
    const WindowHandle handle = window.GetSafeHwnd();
    ASSERT_TRUE(handle.IsWindow());
    std::intptr_t result = 0;
    int handledWhenReturned = -1;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = handle.SendMessage(kReady, 0, 12);
        handledWhenReturned = window.handled.load();
        EXPECT_TRUE(handle.SetItemText(resources::kIdcStaticLoginStatus, "网络检测完成，请登录"));
        finished = true;
        handle.PostMessage(kDone);
    });
    EXPECT_TRUE(test::ProcessUntil([&] { return window.done == 1; }));
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 24);
    EXPECT_EQ(handledWhenReturned, 1);
    EXPECT_EQ(window.GetDlgItemText(resources::kIdcStaticLoginStatus), "网络检测完成，请登录");
}

TEST(WindowMessages, ProgressAndControlTextFromAWorker)
{
    Window window(resources::MainDialogTemplate());
    window.Create();
    const ControlHandle bar = window.GetSafeHwnd().Item(resources::kIdcProgressStartup);
    std::thread worker([&, bar] {
        for (int i = 0; i < 150; ++i) EXPECT_TRUE(bar.SetPos(i));
        EXPECT_TRUE(window.GetSafeHwnd().SetItemText(resources::kIdcEditElapsed, "00:00:01"));
        window.GetSafeHwnd().PostMessage(kDone);
    });
    EXPECT_TRUE(test::ProcessUntil([&] { return window.done == 1; }));
    worker.join();
    EXPECT_EQ(window.GetDlgItemAs<QProgressBar>(resources::kIdcProgressStartup)->value(),
              100);  // clamped to the range
    EXPECT_EQ(window.GetDlgItemText(resources::kIdcEditElapsed), "00:00:01");
}

TEST(WindowMessages, PostQueuesAndSendOnTheOwnThreadIsDirect)
{
    Window window;
    window.Create();
    const WindowHandle handle = window.GetSafeHwnd();
    EXPECT_TRUE(handle.PostMessage(kReady, 0, 1));
    EXPECT_EQ(window.handled, 0);
    EXPECT_EQ(handle.SendMessage(kReady, 0, 5), 10);
    EXPECT_EQ(window.handled, 1);
    EXPECT_TRUE(test::ProcessUntil([&] { return window.handled == 2; }));
}

TEST(WindowMessages, AWindowThatIsGoneIgnoresEverything)
{
    WindowHandle handle;
    {
        Window window;
        window.Create();
        handle = window.GetSafeHwnd();
    }
    EXPECT_FALSE(handle.IsWindow());
    std::thread worker([handle] {
        EXPECT_EQ(handle.SendMessage(kReady, 0, 3), 0);
        EXPECT_FALSE(handle.PostMessage(kReady));
        EXPECT_FALSE(handle.SetItemText(resources::kIdcStaticLoginStatus, "x"));
        EXPECT_FALSE(handle.Item(resources::kIdcProgressStartup).SetPos(3));
    });
    worker.join();
    EXPECT_EQ(WindowHandle().SendMessage(kReady), 0);
}

TEST(WindowMessages, SendersAreReleasedWhenTheWindowGoes)
{
    auto window = std::make_unique<Window>();
    window->Create();
    const WindowHandle handle = window->GetSafeHwnd();
    window->onReady = [&] {
        if (window->handled == 10) window->DestroyWindow();
    };
    std::atomic<int> zeros{0};
    std::thread worker([handle, &zeros] {
        for (int i = 0; i < 200; ++i) {
            if (handle.SendMessage(kReady, 0, 1) == 0) ++zeros;
        }
    });
    EXPECT_TRUE(test::ProcessUntil([&] { return !handle.IsWindow(); }));
    window.reset();
    worker.join();
    EXPECT_EQ(zeros, 190);
}

// The owner of a window may stop its workers right after the window went, without running the
// event loop again: a worker that was between two calls at that moment must not be left waiting
// for a call that nobody will run.
TEST(WindowMessages, WorkersCallingWhileTheWindowGoesAreNeverLeftWaiting)
{
    constexpr int kRounds = 300;
    int stuck = 0;
    for (int round = 0; round < kRounds && stuck == 0; ++round) {
        Window window;
        window.Create();
        const WindowHandle handle = window.GetSafeHwnd();
        std::atomic<int> calls{0};
        std::promise<void> finished;
        std::future<void> ended = finished.get_future();
        std::thread worker([handle, &calls, &finished] {
            for (int i = 0; i < 100000; ++i) {
                const bool shown = i % 2
                                       ? handle.SetItemText(resources::kIdcStaticLoginStatus, "x")
                                       : handle.SendMessage(kDone, 0, 0) == 0 && handle.IsWindow();
                if (!shown) break;
                ++calls;
            }
            finished.set_value();
        });
        // Run a few of its calls, then the window goes with the worker most likely on its way
        // from one call to the next.
        test::ProcessUntil([&] { return calls >= 2 + round % 5; });
        window.DestroyWindow();
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) ++stuck;
        // A worker left waiting is released by the call it queued too late, then it ends.
        test::ProcessUntil(
            [&] { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        worker.join();
    }
    EXPECT_EQ(stuck, 0);
}

TEST(WindowMessages, MessagesWaitUntilInitialisationHasReturned)
{
    Window window;
    std::thread worker;
    std::atomic<bool> workerDone{false};
    int handledDuringInit = -1;
    window.onInit = [&] {
        const WindowHandle self = window.GetSafeHwnd();
        EXPECT_TRUE(self.PostMessage(kReady, 0, 1));
        worker = std::thread([self, &workerDone] {
            self.SendMessage(kReady, 0, 1);
            workerDone = true;
        });
        for (int i = 0; i < 20; ++i) PumpMessages();
        handledDuringInit = window.handled;
    };
    window.Create();
    EXPECT_EQ(handledDuringInit, 0);
    EXPECT_GE(window.handled, 1);
    EXPECT_TRUE(test::ProcessUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(window.handled, 2);
}

TEST(MessagePump, ProcessesWhatWaitsAndStopsAfterAQuit)
{
    ResetQuitRequest();
    Window window;
    window.Create();
    const WindowHandle handle = window.GetSafeHwnd();
    handle.PostMessage(kReady);
    PumpMessages();
    EXPECT_EQ(window.handled, 1);

    window.onReady = [] { PostQuitMessage(3); };
    handle.PostMessage(kReady);
    PumpMessages();
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitExitCode(), 3);
    EXPECT_EQ(window.handled, 2);
    // From now on the pump takes nothing and modal runs end at once.
    window.onReady = nullptr;
    handle.PostMessage(kReady);
    PumpMessages();
    EXPECT_EQ(window.handled, 2);
    Window later;
    EXPECT_EQ(later.DoModal(), -1);
    ResetQuitRequest();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.handled, 3);
}

TEST(MessagePump, AQuitEndsTheRunningModalLoops)
{
    ResetQuitRequest();
    Window outer;
    Window inner;
    int innerResult = 0;
    outer.onInit = [&] { QTimer::singleShot(0, &outer, [&] { innerResult = inner.DoModal(); }); };
    inner.onInit = [&] {
        QTimer::singleShot(0, &inner, [] {
            PostQuitMessage(0);
            PumpMessages();  // returns at once: the quit is already requested
        });
    };
    // A safety net: should the quit not end the runs, end them so the test fails, not hangs.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        inner.EndDialog(99);
        outer.EndDialog(99);
    });
    guard.start(60000);
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(innerResult, -1);
    ResetQuitRequest();
}

// A quit (SIGTERM's) while a message box is open ends the box and the window's run under it;
// a box asked for after the quit does not open.
TEST(MessagePump, AQuitEndsAnOpenMessageBox)
{
    ResetQuitRequest();
    Window window;
    common::MessageAnswer answer = common::MessageAnswer::Ok;
    bool boxWasOpen = false;
    window.onInit = [&] {
        QTimer::singleShot(0, &window, [&] {
            answer = ShowMessageBox(&window, "用户名或密码错误", common::MessageIcon::Error);
        });
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || boxWasOpen) continue;
            boxWasOpen = true;
            PostQuitMessage(0);
        }
    });
    look.start(5);
    // A safety net: should the quit not end the box, close it so the test fails, not hangs.
    bool closedByGuard = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        closedByGuard = true;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget)) box->done(QMessageBox::Ok);
        window.EndDialog(99);
    });
    guard.start(60000);
    EXPECT_EQ(window.DoModal(), -1);
    EXPECT_TRUE(boxWasOpen);
    EXPECT_FALSE(closedByGuard);
    EXPECT_EQ(answer, common::MessageAnswer::Cancel);
    EXPECT_EQ(ShowMessageBox(nullptr, "later"), common::MessageAnswer::Cancel);
    ResetQuitRequest();
}

// A window of its own (the login, the main window) is a normal top-level that may be minimised;
// a window with an owner is a dialog over it.
TEST(WindowPlacement, OwnerlessWindowsAreTopLevelsOwnedOnesDialogs)
{
    Window owner;
    CDialog owned(resources::GameListDialogTemplate(), &owner);
    EXPECT_EQ(owner.windowType(), Qt::Window);
    EXPECT_TRUE(owner.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(owned.windowType(), Qt::Dialog);
}

// A worker's box belongs to the window the user is in, and a click that activates the owner of
// a modal window brings the modal window back to the front.
TEST(WindowPlacement, BoxesAndModalWindowsStayWithTheirOwner)
{
    ResetQuitRequest();
    Window owner;
    CDialog owned(resources::GameListDialogTemplate(), &owner);
    QWidget* boxParent = nullptr;
    QWidget* activeAfterOwnerClick = nullptr;
    std::thread worker;
    owner.onInit = [&] {
        QTimer::singleShot(0, &owner, [&] {
            QTimer::singleShot(0, &owned, [&] {
                worker = std::thread([] {
                    ShowFailureFromAnyThread(common::Failure(
                        common::FailureCode::DialFailed, "无法连接", common::MessageIcon::Error));
                });
            });
            owned.DoModal();
        });
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            boxParent = box->parentWidget();
            box->done(QMessageBox::Ok);
            QTimer::singleShot(0, &owned, [&] {
                QApplication::setActiveWindow(&owner);
                test::ProcessUntil([&] { return QApplication::activeWindow() == &owned; });
                activeAfterOwnerClick = QApplication::activeWindow();
                owned.EndDialog(kIdOk);
                owner.EndDialog(kIdOk);
            });
        }
    });
    look.start(5);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        owned.EndDialog(99);
        owner.EndDialog(99);
    });
    guard.start(60000);
    EXPECT_EQ(owner.DoModal(), kIdOk);
    if (worker.joinable()) worker.join();
    EXPECT_EQ(boxParent, &owned);
    EXPECT_EQ(activeAfterOwnerClick, &owned);
}

// Where a box draws its own caption (Wayland) it is frameless, its bar shows its title in the
// skin's blue above the box's own contents, and the rest of the box is laid out below the bar.
TEST(BoxCaption, FramelessBoxWithItsOwnCaptionBar)
{
    EXPECT_FALSE(BoxesDrawTheirCaption());  // offscreen, as X11: the window manager's frame
    QMessageBox box(QMessageBox::Warning, QStringLiteral("珀汐"), QStringLiteral("请输入用户名"),
                    QMessageBox::Ok);
    DrawOwnCaption(box);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    box.show();
    ASSERT_TRUE(test::ProcessUntil([&] { return box.isVisible(); }));
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, 4), QColor(28, 63, 122));
    for (QWidget* child : box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible()) EXPECT_GE(child->geometry().top(), 26);
    box.done(QMessageBox::Ok);
}

}  // namespace
}  // namespace ombrix::framework
