#include "cli/cli_presenter.h"

#include <cstdio>

namespace ombrix::cli {

app::MessageAnswer CliPresenter::Show(std::string_view text, app::MessageIcon,
                                      app::MessageButtons buttons)
{
    std::string line(text);
    {
        std::lock_guard lock(mutex_);
        last_ = line;
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (buttons != app::MessageButtons::YesNo) return app::MessageAnswer::Ok;
    return answerYes_ ? app::MessageAnswer::Yes : app::MessageAnswer::No;
}

std::string CliPresenter::last() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

}  // namespace ombrix::cli
