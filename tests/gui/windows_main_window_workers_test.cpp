// The main window's workers against a recording message port, without Qt: the start-up
// workers' texts, progress and ready message, the ready message only after the catalogue
// settled, workers that stop when told although the catalogue never settles, the elapsed-time
// worker's ticks, and the progress and elapsed-time workers held while the window is not on
// screen. Also run under ThreadSanitizer.

#include "gui/windows/main_window_workers.h"

#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "gui/framework/message_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::windows {
namespace {

using namespace std::chrono_literals;

// One record shape serves four kinds of port call, so the meaning of the fields depends on `kind`.
// For "send" and "post", `value` is wParam and `extra` is lParam; for "pos", `value` is the
// position. Fields a kind does not use keep their defaults.
struct Call
{
    std::string kind;  // "text", "pos", "send", "post"
    int id = 0;        // control or message
    std::string text;
    std::intptr_t value = 0;
    std::intptr_t extra = 0;
};

// Workers call the port from their own threads while the test thread reads it, so `calls_` is
// touched only with `mutex_` held.
class RecordingPort final : public framework::MessagePort
{
public:
    bool IsWindow() const override { return true; }
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // No window procedure runs behind this: the call is recorded and the sender gets 0 back at
        // once.
        Record({"send", static_cast<int>(message), {}, static_cast<std::intptr_t>(wParam), lParam});
        return 0;
    }
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        Record({"post", static_cast<int>(message), {}, static_cast<std::intptr_t>(wParam), lParam});
        return true;
    }
    bool SetItemText(int controlId, std::string text) override
    {
        Record({"text", controlId, std::move(text)});
        return true;
    }
    bool SetItemPos(int controlId, int position) override
    {
        Record({"pos", controlId, {}, position});
        return true;
    }

    std::vector<Call> Calls() const
    {
        // Returns a copy made under the lock, so a test can walk through it while workers keep
        // appending.
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Waits (bounded) until `done` holds for the calls so far.
    bool WaitFor(const std::function<bool(const std::vector<Call>&)>& done) const
    {
        std::unique_lock lock(mutex_);
        // `done` runs with `mutex_` held, so it must look only at the vector it is given; calling
        // Calls() from it would lock the same non-recursive mutex twice. The result is false if
        // the condition still fails after 20 seconds.
        return changed_.wait_for(lock, 20s, [&] { return done(calls_); });
    }

private:
    void Record(Call call)
    {
        {
            // The inner scope releases the lock before the notification, so a woken waiter can
            // take it straight away.
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

bool HasReady(const std::vector<Call>& calls)
{
    // Only a sent message counts; a posted one with the same number does not match.
    for (const Call& c : calls)
        if (c.kind == "send" && c.id == static_cast<int>(framework::kWmNetCheckDone)) return true;
    return false;
}

std::vector<std::string> Texts(const std::vector<Call>& calls, int id)
{
    // Keeps call order and repeats, so tests can check both the sequence and the number of
    // updates.
    std::vector<std::string> texts;
    for (const Call& c : calls)
        if (c.kind == "text" && c.id == id) texts.push_back(c.text);
    return texts;
}

TEST(StartupWorkers, ReadyMessageFollowsTheLookupAndTheSettledCatalogue)
{
    auto port = std::make_shared<RecordingPort>();
    auto catalogue = std::make_shared<catalogue::Catalogue>();
    catalogue->SetState(catalogue::kNetCheckRunning);
    StartupWorkerOptions options;
    options.lookupUrl = "http://127.0.0.1:9/ip2city.asp";
    options.lookUp = [](std::string_view url) {
        return url == "http://127.0.0.1:9/ip2city.asp" ? std::string("203.0.113.7") : "";
    };
    options.progressStep = 1ms;
    options.progressSteps = 5;
    {
        StartupWorkers workers(framework::WindowHandle(port), catalogue, options);
        workers.SetShown(true);
        ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) {
            return !Texts(calls, resources::kIdcStaticPublicAddress).empty();
        }));
        EXPECT_FALSE(HasReady(port->Calls()));  // the catalogue is still being measured
        catalogue->SetState(catalogue::kNetCheckComplete);
        ASSERT_TRUE(port->WaitFor(HasReady));
        ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) {
            return Texts(calls, resources::kIdcEditStartupStatus).size() == 2;
        }));
        ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) {
            return std::count_if(calls.begin(), calls.end(),
                                 [](const Call& c) { return c.kind == "pos"; }) == 5;
        }));
    }
    const std::vector<Call> calls = port->Calls();
    EXPECT_EQ(Texts(calls, resources::kIdcStaticPublicAddress),
              std::vector<std::string>{"203.0.113.7"});
    EXPECT_EQ(Texts(calls, resources::kIdcEditStartupStatus),
              (std::vector<std::string>{std::string(common::kReadingLinesWorkerText),
                                        std::string(common::kLinesReadText)}));
    std::vector<std::intptr_t> positions;
    for (const Call& c : calls)
        if (c.kind == "pos") positions.push_back(c.value);
    EXPECT_EQ(positions, (std::vector<std::intptr_t>{0, 1, 2, 3, 4}));
    for (const Call& c : calls) {
        if (HasReady({c})) {
            EXPECT_EQ(c.extra, framework::kReadyParam);
        }
    }
}

// A catalogue that never settles: the workers end when the window goes, without a ready
// message, and the destructor does not wait for them longer than a step.
TEST(StartupWorkers, StopWithoutASettledCatalogue)
{
    auto port = std::make_shared<RecordingPort>();
    auto catalogue = std::make_shared<catalogue::Catalogue>();
    catalogue->SetState(catalogue::kNetCheckRunning);
    StartupWorkerOptions options;
    options.lookUp = [](std::string_view) { return std::string(); };
    options.progressStep = 1h;
    {
        StartupWorkers workers(framework::WindowHandle(port), catalogue, options);
        ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) {
            return !Texts(calls, resources::kIdcStaticPublicAddress).empty();
        }));
    }
    catalogue->SetState(catalogue::kNetCheckComplete);  // too late: nobody listens any more
    EXPECT_FALSE(HasReady(port->Calls()));
    EXPECT_EQ(Texts(port->Calls(), resources::kIdcEditStartupStatus),
              std::vector<std::string>{std::string(common::kReadingLinesWorkerText)});
}

std::vector<std::intptr_t> Positions(const std::vector<Call>& calls)
{
    std::vector<std::intptr_t> positions;
    for (const Call& c : calls)
        if (c.kind == "pos") positions.push_back(c.value);
    return positions;
}

// Waits (bounded) until `held` holds.
bool WaitUntilHeld(const std::function<bool()>& held)
{
    for (int i = 0; i < 20000 && !held(); ++i) std::this_thread::sleep_for(1ms);
    return held();
}

// The progress starts held (the window is not shown yet), steps while shown, is held again
// while hidden and goes on from where it was; ended while held, it leaves the gate.
TEST(StartupWorkers, ProgressStepsOnlyWhileTheWindowShows)
{
    auto port = std::make_shared<RecordingPort>();
    auto catalogue = std::make_shared<catalogue::Catalogue>();
    catalogue->SetState(catalogue::kNetCheckRunning);
    StartupWorkerOptions options;
    options.lookUp = [](std::string_view) { return std::string(); };
    options.progressStep = 1ms;
    options.progressSteps = 1000;
    StartupWorkers workers(framework::WindowHandle(port), catalogue, options);
    ASSERT_TRUE(WaitUntilHeld([&] { return workers.ProgressHeld(); }));
    EXPECT_TRUE(Positions(port->Calls()).empty());

    workers.SetShown(true);
    ASSERT_TRUE(
        port->WaitFor([](const std::vector<Call>& calls) { return Positions(calls).size() >= 3; }));
    workers.SetShown(false);
    ASSERT_TRUE(WaitUntilHeld([&] { return workers.ProgressHeld(); }));
    const std::size_t held = Positions(port->Calls()).size();
    EXPECT_LT(held, 1000u);

    workers.SetShown(true);
    ASSERT_TRUE(port->WaitFor(
        [&](const std::vector<Call>& calls) { return Positions(calls).size() >= held + 3; }));
    workers.SetShown(false);
    ASSERT_TRUE(WaitUntilHeld([&] { return workers.ProgressHeld(); }));
    const std::vector<std::intptr_t> positions = Positions(port->Calls());
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], static_cast<std::intptr_t>(i));  // none lost, none twice

    workers.EndProgress();
    EXPECT_TRUE(WaitUntilHeld([&] { return !workers.ProgressHeld(); }));
    EXPECT_EQ(Positions(port->Calls()).size(), positions.size());
}

// Started for a hidden window, the clock posts nothing until the window shows; then, as after
// any pause, it posts the time that has gone by since its start, not the ticks it skipped.
TEST(ElapsedTimeWorker, HeldWhileHiddenThenCountsFromItsStart)
{
    constexpr auto kInterval = 10ms;
    auto port = std::make_shared<RecordingPort>();
    ElapsedTimeWorker worker(framework::WindowHandle(port), 3, kInterval, false);
    ASSERT_TRUE(WaitUntilHeld([&] { return worker.Held(); }));
    EXPECT_TRUE(port->Calls().empty());
    std::this_thread::sleep_for(5 * kInterval);  // at least five intervals go by
    worker.SetShown(true);
    ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) { return !calls.empty(); }));
    const std::intptr_t first = port->Calls().front().value;
    EXPECT_GE(first, 6);

    worker.SetShown(false);
    ASSERT_TRUE(WaitUntilHeld([&] { return worker.Held(); }));
    const std::intptr_t last = port->Calls().back().value;
    std::this_thread::sleep_for(5 * kInterval);
    const std::size_t held = port->Calls().size();
    worker.SetShown(true);
    ASSERT_TRUE(port->WaitFor([&](const std::vector<Call>& calls) { return calls.size() > held; }));
    EXPECT_GE(port->Calls()[held].value, last + 5);
    for (const Call& c : port->Calls()) EXPECT_EQ(c.extra, 3);
}

TEST(ElapsedTimeWorker, PostsNumberedTicksUntilStopped)
{
    auto port = std::make_shared<RecordingPort>();
    auto worker = std::make_unique<ElapsedTimeWorker>(framework::WindowHandle(port), 7, 1ms);
    ASSERT_TRUE(port->WaitFor([](const std::vector<Call>& calls) { return calls.size() >= 3; }));
    // Stopping comes before the copy. More than three ticks may have arrived by then, so the loop
    // checks just the first three, which the wait has guaranteed.
    worker.reset();
    const std::vector<Call> calls = port->Calls();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].kind, "post");
        EXPECT_EQ(calls[i].id, static_cast<int>(framework::kWmElapsedTick));
        // Ticks are numbered from 1, so the call at index 0 carries 1, while the 7 given to the
        // constructor comes back unchanged in `extra`.
        EXPECT_EQ(calls[i].value, static_cast<std::intptr_t>(i + 1));
        EXPECT_EQ(calls[i].extra, 7);
    }
}

}  // namespace
}  // namespace ombrix::windows
