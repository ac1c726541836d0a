#pragma once
// Message boxes caught for a test instead of shown.

#include "app/message_box.h"

#include <mutex>
#include <string>
#include <vector>

namespace ombrix::test {

class RecordingPresenter final : public app::MessagePresenter
{
public:
    struct Box
    {
        std::string text;
        app::MessageIcon icon;
    };

    app::MessageAnswer Show(std::string_view text, app::MessageIcon icon,
                            app::MessageButtons) override
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back({std::string(text), icon});
        return app::MessageAnswer::Ok;
    }
    std::vector<Box> boxes() const
    {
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
        app::SetMessagePresenter(presenter_);
    }
    ~ScopedPresenter() { app::SetMessagePresenter(nullptr); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

    std::vector<RecordingPresenter::Box> boxes() const { return presenter_->boxes(); }

private:
    std::shared_ptr<RecordingPresenter> presenter_;
};

}  // namespace ombrix::test
