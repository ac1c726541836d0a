#pragma once
// The line list and its marker kept ready between changes of the catalogue, so that asking for
// them reads nothing. Built when first asked; built again when the database's catalogue change
// count has moved: this Database's own changes are seen by the next request, the changes of
// other processes (the admin commands, a second serve process) within a second, since the count
// is read at most once a second. A failed read of the database answers the failure, as the
// pages did without the cache. Safe for the service's threads at once.

#include "server/storage/database.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ombrix::server {

struct ListPage
{
    std::string text;    // ServerListText of the lines
    std::string marker;  // ServerListMarker of the text
};

class ListPageCache
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr auto kCountReadInterval = std::chrono::seconds(1);

    // clock: steady_clock::now unless given (tests move time by hand).
    explicit ListPageCache(Database& db, Clock clock = {});
    ListPageCache(const ListPageCache&) = delete;
    ListPageCache& operator=(const ListPageCache&) = delete;

    Result<std::shared_ptr<const ListPage>> Current();

private:
    struct State
    {
        std::shared_ptr<const ListPage> page;
        std::int64_t changes = 0;      // the database's count the page was built at
        std::uint64_t ownChanges = 0;  // the Database's own count then
        std::chrono::steady_clock::time_point readAfter;  // of the count, next time
    };

    std::shared_ptr<const State> Load() const;
    void Store(std::shared_ptr<const State> state);
    std::shared_ptr<const State> Fresh(std::chrono::steady_clock::time_point now) const;
    Result<std::shared_ptr<const ListPage>> Refresh(std::chrono::steady_clock::time_point now);

    Database& db_;
    Clock clock_;
    mutable std::mutex stateMutex_;  // held only to copy or replace state_
    std::shared_ptr<const State> state_;
    std::mutex refreshing_;  // one thread reads the database, the others wait for its page
};

}  // namespace ombrix::server
