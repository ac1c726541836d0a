/*
 * Installs a sink that appends each written piece to one string under a mutex, and lets the test
 * read or search that string while other threads still write.
 */
#pragma once
// The trace lines written while a TraceRecording lives, from any thread; tracing goes off again
// when it ends.

#include "core/common/trace.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ombrix::test {

class TraceRecording
{
public:
    TraceRecording() : sink_(std::make_shared<Sink>()) { common::SetTraceSink(sink_); }
    ~TraceRecording() { common::SetTraceSink(nullptr); }
    TraceRecording(const TraceRecording&) = delete;
    TraceRecording& operator=(const TraceRecording&) = delete;

    std::string Text() const { return sink_->Text(); }
    // Searches a copy, so writers are not blocked meanwhile; an empty part is found even in an
    // empty text.
    bool Holds(std::string_view part) const { return Text().find(part) != std::string::npos; }

private:
    class Sink final : public common::TraceSink
    {
    public:
        void Write(std::string_view text) override
        {
            std::lock_guard lock(mutex_);
            text_ += text;
        }
        std::string Text() const
        {
            // The copy is made before the lock is released.
            std::lock_guard lock(mutex_);
            return text_;
        }

    private:
        mutable std::mutex mutex_;
        std::string text_;
    };

    std::shared_ptr<Sink> sink_;
};

}  // namespace ombrix::test
