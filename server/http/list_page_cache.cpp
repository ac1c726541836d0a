#include "server/http/list_page_cache.h"

#include "server/http/server_list.h"

namespace ombrix::server {

ListPageCache::ListPageCache(Database& db, Clock clock) : db_(db), clock_(std::move(clock))
{
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::shared_ptr<const ListPageCache::State> ListPageCache::Load() const
{
    std::lock_guard lock(stateMutex_);
    return state_;
}

void ListPageCache::Store(std::shared_ptr<const State> state)
{
    std::lock_guard lock(stateMutex_);
    state_ = std::move(state);
}

std::shared_ptr<const ListPageCache::State> ListPageCache::Fresh(
    std::chrono::steady_clock::time_point now) const
{
    std::shared_ptr<const State> state = Load();
    if (state && now < state->readAfter && state->ownChanges == db_.OwnCatalogueChanges())
        return state;
    return nullptr;
}

Result<std::shared_ptr<const ListPage>> ListPageCache::Current()
{
    const auto now = clock_();
    if (const auto state = Fresh(now)) return state->page;
    return Refresh(now);
}

Result<std::shared_ptr<const ListPage>> ListPageCache::Refresh(
    std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(refreshing_);
    if (const auto state = Fresh(now)) return state->page;  // another thread was quicker
    const std::shared_ptr<const State> old = Load();
    // The own count first: a change made after this read moves it again.
    const std::uint64_t own = db_.OwnCatalogueChanges();
    const Result<std::int64_t> changes = db_.CatalogueChanges();
    if (!changes) {
        Store(nullptr);
        return changes.error();
    }
    auto next = std::make_shared<State>();
    next->changes = *changes;
    next->ownChanges = own;
    next->readAfter = now + kCountReadInterval;
    if (old && old->changes == *changes) {
        next->page = old->page;
    } else {
        const Result<std::vector<Line>> lines = db_.List<Line>();
        if (!lines) {
            Store(nullptr);
            return lines.error();
        }
        auto page = std::make_shared<ListPage>();
        page->text = ServerListText(*lines);
        page->marker = ServerListMarker(page->text);
        next->page = std::move(page);
    }
    Store(next);
    return next->page;
}

}  // namespace ombrix::server
