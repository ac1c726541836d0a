#pragma once
// Message boxes, shown by the operation that meets a failure. The windows install a presenter
// that shows a real box; the command line prints the text on standard error. Boxes may be
// shown from worker threads.

#include <memory>
#include <string_view>

namespace ombrix::common {

enum class MessageIcon
{
    None,
    Error,
    Warning,
    Information,
    Question
};
enum class MessageButtons
{
    Ok,
    YesNo
};
enum class MessageAnswer
{
    Ok,
    Yes,
    No
};

class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer Show(std::string_view text, MessageIcon icon, MessageButtons buttons) = 0;
};

// Installs the process-wide presenter; nullptr restores the default, which prints on stderr
// and answers Ok / No.
void SetMessagePresenter(std::shared_ptr<MessagePresenter> presenter);

MessageAnswer ShowMessageBox(std::string_view text, MessageIcon icon = MessageIcon::None,
                             MessageButtons buttons = MessageButtons::Ok);

}  // namespace ombrix::common
