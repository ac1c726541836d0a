#pragma once
// Message boxes of the windows: real modal boxes with a text, a caption, an icon and OK or
// Yes/No. Worker threads may show one too; the box then opens on the user-interface thread and
// the worker waits for the answer. Tests install an answerer that records the boxes instead.
// The text is plain text: markup in it (a service's name, say) shows as the characters it is.

#include "core/common/result.h"

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace ombrix::framework {

// The caption of every box of the program.
inline constexpr std::string_view kMessageCaption = "珀汐";

struct ShownBox
{
    std::string text;
    std::string caption;
    common::MessageIcon icon = common::MessageIcon::None;
    common::MessageButtons buttons = common::MessageButtons::Ok;
    // The box's owner, over which the window system places it.
    const QWidget* parent = nullptr;
};

common::MessageAnswer ShowMessageBox(QWidget* parent, std::string_view text,
                                     common::MessageIcon icon = common::MessageIcon::None,
                                     common::MessageButtons buttons = common::MessageButtons::Ok,
                                     std::string_view caption = kMessageCaption);

// A core failure as its box.
inline void ShowFailure(QWidget* parent, const common::Failure& failure)
{
    ShowMessageBox(parent, failure.text, failure.icon);
}

// From any thread: opens the box on the user-interface thread and waits for it to close.
void ShowFailureFromAnyThread(const common::Failure& failure);

// Replaces the boxes by `answerer` (nullptr: real boxes again). For tests.
using MessageBoxAnswerer = std::function<common::MessageAnswer(const ShownBox&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace ombrix::framework
