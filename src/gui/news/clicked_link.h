#pragma once
// Which new-window requests of the news pane's page may open the user's browser: only the link
// the user clicked. A click arms the gate for the link under the mouse pointer at that moment;
// within the next second one request for exactly that address goes through, and nothing else
// (what the page's scripts ask for on their own, a second window for the same click, another
// address the click's handlers make up).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::news {

class ClickedLinkGate
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kClickLasts{1000};

    explicit ClickedLinkGate(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

    // The link under the pointer, as the page reports it; empty when none.
    void Hovered(std::string address) { hovered_ = std::move(address); }
    // A click of the user's own (a mouse button released over the page).
    void Clicked();
    // Empty when a request for `address` may open the browser now (which uses the click up);
    // otherwise why not.
    std::string_view Take(std::string_view address);

private:
    struct Click
    {
        std::string link;
        std::chrono::steady_clock::time_point at;
    };

    Clock now_;
    std::string hovered_;
    std::optional<Click> click_;
    bool used_ = false;
};

}  // namespace ombrix::news
