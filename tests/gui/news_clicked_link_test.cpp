// The gate between the news page's new-window requests and the user's browser, on a clock of the
// test's own.

#include "gui/news/clicked_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ombrix::news {
namespace {

using namespace std::chrono_literals;

// The two addresses differ only in their path, so a refusal of one after a click on the other
// shows that host and port alone do not make a match.
constexpr const char* kLink = "http://127.0.0.1:8080/a.html";
constexpr const char* kOther = "http://127.0.0.1:8080/b.html";

// One step: the pointer over a link (or none), a click, time passing, a request.
struct Step
{
    enum Kind
    {
        kHover,
        kClick,
        kWait,
        kAsk
    } kind;
    std::string address;                // kHover, kAsk
    std::chrono::milliseconds wait{0};  // kWait
    std::string refusal;                // kAsk: expected; empty: opened
};

// The four helpers fill Step by position, so a change to the order of its fields must be made in
// each of them too.
Step Hover(std::string address)
{
    return {Step::kHover, std::move(address), {}, {}};
}
Step Click()
{
    return {Step::kClick, {}, {}, {}};
}
Step Wait(std::chrono::milliseconds span)
{
    return {Step::kWait, {}, span, {}};
}
Step Ask(std::string address, std::string refusal)
{
    return {Step::kAsk, std::move(address), {}, std::move(refusal)};
}

TEST(ClickedLinkGate, OnlyTheClickedLinkOnceWithinASecond)
{
    // Steps run in order and a case may ask more than once: a refused kOther must leave the click
    // usable for kLink, while an opened kLink uses it up.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a request without a click", {Ask(kLink, "no click of the user just before")}},
        {"the link hovered but not clicked",
         {Hover(kLink), Ask(kLink, "no click of the user just before")}},
        {"the clicked link", {Hover(kLink), Click(), Ask(kLink, "")}},
        {"once per click",
         {Hover(kLink), Click(), Ask(kLink, ""), Ask(kLink, "the click opened a window already")}},
        {"another address than the clicked link",
         {Hover(kLink), Click(), Ask(kOther, "not the link the user clicked"), Ask(kLink, "")}},
        {"a click on no link",
         {Hover(kLink), Hover(""), Click(), Ask(kLink, "the user clicked no link")}},
        {"within the second", {Hover(kLink), Click(), Wait(1000ms), Ask(kLink, "")}},
        {"after the second",
         {Hover(kLink), Click(), Wait(1001ms), Ask(kLink, "no click of the user just before")}},
        {"a new click, a new window",
         {Hover(kLink), Click(), Ask(kLink, ""), Click(), Ask(kLink, "")}},
        {"the link under the pointer at the click counts",
         {Hover(kLink), Click(), Hover(kOther), Ask(kOther, "not the link the user clicked"),
          Ask(kLink, "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
        // A new gate for each case keeps hovers and clicks from carrying over. It reads the clock
        // through a reference, so now must be declared first and outlive it.
        ClickedLinkGate gate([&now] { return now; });
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::kHover:
                    gate.Hovered(step.address);
                    break;
                case Step::kClick:
                    // The click carries no address: the link is the one last hovered, and a later
                    // hover does not change it. A second click allows another window without a new
                    // hover.
                    gate.Clicked();
                    break;
                case Step::kWait:
                    // Time moves without sleeping, which makes the limit exact: 1000 ms after the
                    // click still opens, 1001 ms is refused.
                    now += step.wait;
                    break;
                case Step::kAsk:
                    // EXPECT rather than ASSERT lets the remaining steps and cases run after a
                    // mismatch.
                    EXPECT_EQ(gate.Take(step.address), step.refusal) << step.address;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace ombrix::news
