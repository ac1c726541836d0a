// The line list kept ready: built once while nothing changes, built again by the next request
// after a change of this Database, and after the next read of the change count (at most once a
// second; the test moves the clock) for a change made by another process's Database.

#include "server/http/list_page_cache.h"

#include "server/http/server_list.h"
#include "server/storage/database.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

using testing::Engine;
using Clock = std::chrono::steady_clock;

Line MakeLine(const std::string& name, int rtt = 0)
{
    Line line;
    line.name = name;
    line.address = "127.0.0.9";
    line.groups = "1";
    line.tiers = "19";
    line.rtt = rtt;
    return line;
}

class ListPageCacheTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        location_ = testing::NewDatabaseLocation(GetParam(), dir_, "test.db", error);
        if (location_.empty()) GTEST_SKIP() << error;
        auto served = Database::Open(location_, Database::Mode::Create, 2);
        ASSERT_TRUE(served) << served.message();
        served_ = std::move(*served);
        ASSERT_TRUE(served_->CreateSchema().ok());
        auto other = Database::Open(location_, Database::Mode::Existing);
        ASSERT_TRUE(other) << other.message();
        other_ = std::move(*other);
        cache_ = std::make_unique<ListPageCache>(*served_, [this] { return now_; });
    }

    std::shared_ptr<const ListPage> Page()
    {
        auto page = cache_->Current();
        EXPECT_TRUE(page) << page.message();
        return page ? *page : nullptr;
    }

    // What the page must hold: the lines as the database lists them now.
    std::string Expected()
    {
        const auto lines = served_->List<Line>();
        EXPECT_TRUE(lines);
        return lines ? ServerListText(*lines) : std::string();
    }

    void MoveClock(Clock::duration by) { now_ += by; }

    testing::TempDir dir_;
    std::string location_;
    std::unique_ptr<Database> served_;
    std::unique_ptr<Database> other_;  // as an admin command or a second serve process has it
    Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
    std::unique_ptr<ListPageCache> cache_;
};

TEST_P(ListPageCacheTest, PageIsBuiltOnceWhileNothingChanges)
{
    ASSERT_TRUE(served_->Add(MakeLine("一")).ok());
    const auto first = Page();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, Expected());
    EXPECT_EQ(first->marker, ServerListMarker(first->text));
    EXPECT_EQ(Page(), first);
    // The count is read again after a second; unchanged, the page stays the same object.
    MoveClock(ListPageCache::kCountReadInterval);
    EXPECT_EQ(Page(), first);
    MoveClock(std::chrono::hours(24));
    EXPECT_EQ(Page(), first);
}

TEST_P(ListPageCacheTest, OwnChangeShowsInTheNextPage)
{
    struct Step
    {
        const char* name;
        std::function<Done(Database&)> change;
    };
    const Step steps[] = {
        {"add", [](Database& db) { return db.Add(MakeLine("一")); }},
        {"add another", [](Database& db) { return db.Add(MakeLine("二")); }},
        {"update", [](Database& db) { return db.Update(MakeLine("一", 5)); }},
        {"change",
         [](Database& db) {
             return db.Change<Line>("二", [](Line& l) { l.address = "10.0.0.1"; });
         }},
        {"remove", [](Database& db) { return db.Remove<Line>("一"); }},
    };
    auto before = Page();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change(*served_).ok());
        const auto after = Page();  // the clock stands still
        ASSERT_TRUE(after);
        EXPECT_NE(after->text, before->text);
        EXPECT_EQ(after->text, Expected());
        before = after;
    }
}

TEST_P(ListPageCacheTest, AnotherProcessesChangeShowsOnceTheCountIsReadAgain)
{
    struct Step
    {
        const char* name;
        std::function<Done(Database&)> change;
        bool changesText;
    };
    const Step steps[] = {
        {"add", [](Database& db) { return db.Add(MakeLine("一")); }, true},
        {"update", [](Database& db) { return db.Update(MakeLine("一", 9)); }, true},
        {"release",
         [](Database& db) {
             return db.SetRelease({"2.0.0", ""});
         },
         false},
        {"remove", [](Database& db) { return db.Remove<Line>("一"); }, true},
    };
    auto before = Page();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change(*other_).ok());
        // Within the second the kept page is answered.
        EXPECT_EQ(Page(), before);
        MoveClock(ListPageCache::kCountReadInterval);
        const auto after = Page();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text, Expected());
        // Every change of the catalogue builds the page again.
        EXPECT_NE(after, before);
        EXPECT_EQ(after->text != before->text, step.changesText);
        before = after;
    }
}

TEST_P(ListPageCacheTest, FailedReadAnswersTheFailureAndRecovers)
{
    ASSERT_TRUE(served_->Add(MakeLine("一")).ok());
    ASSERT_TRUE(Page());
    std::string error;
    ASSERT_TRUE(testing::RunRawSql(location_, "ALTER TABLE meta RENAME TO meta_away", error))
        << error;
    MoveClock(ListPageCache::kCountReadInterval);
    EXPECT_FALSE(cache_->Current());
    EXPECT_FALSE(cache_->Current());  // tried again by the next request, no page kept
    ASSERT_TRUE(testing::RunRawSql(location_, "ALTER TABLE meta_away RENAME TO meta", error))
        << error;
    const auto back = Page();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, Expected());
}

// Threads that ask while this Database changes the lines each get a whole page (its marker
// matches its text), and the page after the last change holds it.
TEST_P(ListPageCacheTest, ThreadsShareThePageWhileItChanges)
{
    constexpr int kReaders = 4;
    constexpr int kChanges = 20;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            // Bounded: at most this many asks, and none after the last change.
            for (int i = 0; i < 100000 && !done.load(); ++i) {
                const auto page = cache_->Current();
                if (!page)
                    ++failed;
                else if ((*page)->marker != ServerListMarker((*page)->text))
                    ++torn;
            }
        });
    }
    for (int c = 0; c < kChanges; ++c)
        ASSERT_TRUE(served_->Add(MakeLine("线路" + std::to_string(c))).ok());
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    const auto last = Page();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, Expected());
}

INSTANTIATE_TEST_SUITE_P(Engines, ListPageCacheTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
