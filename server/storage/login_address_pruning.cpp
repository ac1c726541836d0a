// The pruning of login_addresses: Database::PruneLoginAddresses and its schedule.

#include "server/storage/login_address_pruning.h"

#include "server/storage/record_tables.h"

namespace ombrix::server {
namespace {

constexpr auto kRetryPause = std::chrono::minutes(1);

std::int64_t Milliseconds(std::chrono::milliseconds span)
{
    return static_cast<std::int64_t>(span.count());
}

}  // namespace

Result<std::int64_t> Database::PruneLoginAddresses(std::int64_t unusedSinceMs)
{
    const SqlResult result =
        Run("DELETE FROM login_addresses WHERE last_success < $1", {unusedSinceMs}, false);
    if (!result.ok()) return record_tables::Failure("cannot forget old login addresses", result);
    return static_cast<std::int64_t>(result.changes);
}

LoginAddressPruning::LoginAddressPruning(Database& db, AddressRetention retention, Clock now)
    : db_(db), retention_(retention), now_(std::move(now))
{}

LoginAddressPruning::~LoginAddressPruning()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::optional<Result<std::int64_t>> LoginAddressPruning::PruneIfDue()
{
    const std::int64_t now = now_();
    if (lastPrunedMs_ && now - *lastPrunedMs_ < Milliseconds(retention_.every)) return std::nullopt;
    Result<std::int64_t> pruned = db_.PruneLoginAddresses(now - Milliseconds(retention_.unused));
    if (pruned) lastPrunedMs_ = now;
    return pruned;
}

void LoginAddressPruning::Start()
{
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void LoginAddressPruning::Loop()
{
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        lock.unlock();
        PruneIfDue();
        lock.lock();
        stopped_.wait_for(lock, kRetryPause, [this] { return stopRequested_; });
    }
}

}  // namespace ombrix::server
