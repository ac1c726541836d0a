#pragma once
// The message boxes a window test's program would show, kept in order instead of shown.

#include "core/common/messages.h"
#include "gui/framework/message_box.h"

#include <functional>
#include <vector>

namespace ombrix::test {

// While it lives, every box is recorded and answered at once: OK for a box with only an OK
// button, `answer` for the others.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder()
    {
        framework::SetMessageBoxAnswerer([this](const framework::ShownBox& box) {
            boxes.push_back(box);
            if (onShown) onShown(box);
            return box.buttons == common::MessageButtons::Ok ? common::MessageAnswer::Ok : answer;
        });
    }
    ~MessageBoxRecorder() { framework::SetMessageBoxAnswerer(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<framework::ShownBox> boxes;
    common::MessageAnswer answer = common::MessageAnswer::Ok;
    // Called with each box as it is recorded, for what the test notes at that moment.
    std::function<void(const framework::ShownBox&)> onShown;
};

}  // namespace ombrix::test
