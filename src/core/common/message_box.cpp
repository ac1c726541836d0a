/*
 * Passes a message to the installed presenter, or prints it to standard error when none is set,
 * and returns the answer.
 */
#include "core/common/message_box.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ombrix::common {
namespace {

class StderrPresenter final : public MessagePresenter
{
public:
    MessageAnswer Show(std::string_view text, MessageIcon, MessageButtons buttons) override
    {
        std::string line(text);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        std::fprintf(stderr, "%s\n", line.c_str());
        // Nobody can answer here, so a yes/no question counts as declined.
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
};

std::mutex g_mutex;
std::shared_ptr<MessagePresenter> g_presenter;

}  // namespace

void SetMessagePresenter(std::shared_ptr<MessagePresenter> presenter)
{
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

MessageAnswer ShowMessageBox(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    std::shared_ptr<MessagePresenter> presenter;
    {
        // Only the pointer is copied under the lock: showing may block, and the copy keeps the
        // presenter alive if another is installed meanwhile.
        std::lock_guard lock(g_mutex);
        presenter = g_presenter;
    }
    if (!presenter) {
        static StderrPresenter fallback;
        return fallback.Show(text, icon, buttons);
    }
    return presenter->Show(text, icon, buttons);
}

}  // namespace ombrix::common
