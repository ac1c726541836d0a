/*
 * Answers a message box without reading input, from a flag fixed at construction.
 */
#include "cli/cli_presenter.h"

#include <cstdio>

namespace ombrix::cli {

common::MessageAnswer CliPresenter::Show(std::string_view text, common::MessageIcon,
                                      common::MessageButtons buttons)
{
    std::string line(text);
    {
        std::lock_guard lock(mutex_);
        // Stored before the trimming below, so last() returns the text with its trailing newlines;
        // the lock covers only this copy.
        last_ = line;
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (buttons != common::MessageButtons::YesNo) return common::MessageAnswer::Ok;
    return answerYes_ ? common::MessageAnswer::Yes : common::MessageAnswer::No;
}

std::string CliPresenter::last() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

}  // namespace ombrix::cli
