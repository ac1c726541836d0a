/*
 * Installs trace sinks and checks what reaches them: nothing without a sink, whole texts from
 * several threads, and unchanged bytes in a stream. The installed sink is shared by all the tests,
 * so each one ends its tracing with SetTraceSink(nullptr).
 */
#include "core/common/trace.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::common {
namespace {

class RecordingSink final : public TraceSink
{
public:
    void Write(std::string_view text) override
    {
        // Trace is called from several threads in one test, so the vector is changed and copied
        // only under the lock.
        std::lock_guard lock(mutex_);
        texts_.emplace_back(text);
    }
    std::vector<std::string> texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

TEST(Trace, OffUntilASinkIsInstalled)
{
    // Holds only while no sink is installed, so an earlier test that left one behind would break
    // it.
    EXPECT_FALSE(TraceEnabled());
    Trace("lost\r\n");
    auto sink = std::make_shared<RecordingSink>();
    SetTraceSink(sink);
    EXPECT_TRUE(TraceEnabled());
    Trace("(IcmpHeader)\r\n");
    SetTraceSink(nullptr);
    EXPECT_FALSE(TraceEnabled());
    Trace("lost again\r\n");
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"(IcmpHeader)\r\n"});
}

TEST(Trace, TextsFromManyThreadsStayWhole)
{
    auto sink = std::make_shared<RecordingSink>();
    SetTraceSink(sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Trace(std::string(10, static_cast<char>('a' + t)));
        });
    for (auto& thread : threads) thread.join();
    SetTraceSink(nullptr);
    const auto texts = sink->texts();
    ASSERT_EQ(texts.size(), 800u);
    // Each text was ten copies of one letter, so any mixing of threads shows as a differing
    // character.
    for (const std::string& text : texts) EXPECT_EQ(text, std::string(10, text[0]));
}

TEST(Trace, StreamSinkWritesUnchanged)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    SetTraceSink(MakeStreamTraceSink(file));
    Trace("Reply 28 bytes Too few\r\n");
    // The sink is removed before the file is closed, so no later trace can reach a closed stream.
    SetTraceSink(nullptr);
    std::rewind(file);
    char buffer[64] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, got), "Reply 28 bytes Too few\r\n");
}

}  // namespace
}  // namespace ombrix::common
