#pragma once
// The login addresses of the login throttle are kept only while they are in use: an address that
// has not logged in to its account for `unused` (90 days unless serve is told otherwise) is
// forgotten, so that the table does not grow without end. A serve process prunes at most once
// per `every` (a day) and tries again a minute later when the database did not answer; several
// serve processes over one database each prune, which does no harm.

#include "server/storage/database.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrix::server {

struct AddressRetention
{
    std::chrono::days unused{90};
    std::chrono::hours every{24};
};

class LoginAddressPruning
{
public:
    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<std::int64_t()>;

    LoginAddressPruning(Database& db, AddressRetention retention, Clock now);
    // Stops the thread of Start(), if any.
    ~LoginAddressPruning();
    LoginAddressPruning(const LoginAddressPruning&) = delete;
    LoginAddressPruning& operator=(const LoginAddressPruning&) = delete;

    // Prunes when no pruning succeeded yet or the last one is at least `every` ago: the number
    // of addresses forgotten; nullopt when it was not due. A failed pruning counts as none.
    std::optional<Result<std::int64_t>> PruneIfDue();

    // Calls PruneIfDue once a minute on a thread of its own until destroyed.
    void Start();

private:
    void Loop();

    Database& db_;
    const AddressRetention retention_;
    const Clock now_;
    std::optional<std::int64_t> lastPrunedMs_;  // only PruneIfDue's caller touches it
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace ombrix::server
