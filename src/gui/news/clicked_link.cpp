/*
 * Remembers the latest click with its link and time, and lets one matching request use it up.
 */
#include "gui/news/clicked_link.h"

namespace ombrix::news {

void ClickedLinkGate::Clicked()
{
    click_ = Click{hovered_, now_()};
    used_ = false;
}

std::string_view ClickedLinkGate::Take(std::string_view address)
{
    // A click exactly 1000 ms old still counts.
    if (!click_ || now_() - click_->at > kClickLasts) return "no click of the user just before";
    if (click_->link.empty()) return "the user clicked no link";
    if (click_->link != address) return "not the link the user clicked";
    if (used_) return "the click opened a window already";
    used_ = true;
    return {};
}

}  // namespace ombrix::news
