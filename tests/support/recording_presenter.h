/*
 * Stands in for the process's message presenter and keeps the text and icon of the boxes in the
 * order shown. ScopedPresenter installs such a recorder, shares its ownership, and hands out what
 * it caught through boxes().
 */
#pragma once
// Message boxes caught for a test instead of shown.

#include "core/common/message_box.h"

#include <mutex>
#include <string>
#include <vector>

namespace ombrix::test {

class RecordingPresenter final : public common::MessagePresenter
{
public:
    struct Box
    {
        std::string text;
        common::MessageIcon icon;
    };

    common::MessageAnswer Show(std::string_view text, common::MessageIcon icon,
                            common::MessageButtons) override
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back({std::string(text), icon});
        // The answer comes at once and is Ok whatever buttons were asked for.
        return common::MessageAnswer::Ok;
    }
    std::vector<Box> boxes() const
    {
        // Returns a copy made under the lock, so a test can walk through it while another thread
        // still shows boxes.
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};

// Installs a recording presenter for the lifetime of the object.
class ScopedPresenter
{
public:
    ScopedPresenter() : presenter_(std::make_shared<RecordingPresenter>())
    {
        common::SetMessagePresenter(presenter_);
    }
    // Sets null, not the presenter installed before, so two of these objects must not overlap.
    ~ScopedPresenter() { common::SetMessagePresenter(nullptr); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

    std::vector<RecordingPresenter::Box> boxes() const { return presenter_->boxes(); }

private:
    std::shared_ptr<RecordingPresenter> presenter_;
};

}  // namespace ombrix::test
