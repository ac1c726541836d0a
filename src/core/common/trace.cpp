/*
 * Passes trace texts to one process-wide sink, with a mutex held for each write and each change of
 * sink. An atomic flag mirrors whether a sink is set, so that callers take no lock while tracing
 * is off.
 */
#include "core/common/trace.h"

#include <atomic>
#include <mutex>

namespace ombrix::common {
namespace {

std::mutex g_traceMutex;
std::shared_ptr<TraceSink> g_sink;  // guarded by g_traceMutex

std::atomic<bool> traceOn{false};

class StreamTraceSink final : public TraceSink
{
public:
    explicit StreamTraceSink(std::FILE* stream) : stream_(stream) {}
    void Write(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stream_);
        std::fflush(stream_);
    }

private:
    // Not owned: the stream must stay open as long as the sink is used.
    std::FILE* stream_;
};

}  // namespace

void SetTraceSink(std::shared_ptr<TraceSink> sink)
{
    std::lock_guard lock(g_traceMutex);
    traceOn.store(sink != nullptr, std::memory_order_relaxed);
    g_sink = std::move(sink);
}

bool TraceEnabled()
{
    return traceOn.load(std::memory_order_relaxed);
}

void Trace(std::string_view text)
{
    if (!TraceEnabled()) return;
    std::lock_guard lock(g_traceMutex);
    // Tested again under the lock, as the sink may have gone since the flag was read. Write must
    // not call Trace, because the mutex is not recursive.
    if (g_sink) g_sink->Write(text);
}

std::shared_ptr<TraceSink> MakeStreamTraceSink(std::FILE* stream)
{
    return std::make_shared<StreamTraceSink>(stream);
}

}  // namespace ombrix::common
