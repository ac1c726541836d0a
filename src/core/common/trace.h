#pragma once
// Diagnostic trace lines, such as those the echo probe writes for every request and reply.
// Nothing is written until a sink is installed: the desktop client sends the lines to its
// standard output, ombrix-cli to standard error when asked with --trace.

#include <cstdio>
#include <memory>
#include <string_view>

namespace ombrix::common {

class TraceSink
{
public:
    virtual ~TraceSink() = default;
    // Called with the trace lock held, so the text of one call is never cut by another's.
    virtual void Write(std::string_view text) = 0;
};

// Installs the process-wide sink; nullptr switches tracing off (the default).
void SetTraceSink(std::shared_ptr<TraceSink> sink);

// True while a sink is installed; lets callers skip building texts nobody reads.
bool TraceEnabled();

void Trace(std::string_view text);

// A sink that writes the texts, unchanged, to `stream` and flushes it.
std::shared_ptr<TraceSink> MakeStreamTraceSink(std::FILE* stream);

}  // namespace ombrix::common
