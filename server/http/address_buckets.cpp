/*
 * Limits the checks of each address with a bucket of tokens, all kept under one mutex. Take
 * refills a bucket from the time passed since its last use, then spends a token or works out the
 * wait; now and then it also sweeps out the full buckets.
 */
#include "server/http/address_buckets.h"

#include <algorithm>
#include <cmath>

namespace ombrix::server {
namespace {

// The map is swept of full buckets whenever it has grown by this many since the last sweep.
constexpr std::size_t kSweepEvery = 4096;

}  // namespace

AddressBuckets::AddressBuckets(int burst, std::chrono::milliseconds refill, WallClock now)
    : burst_(burst),
      refillMs_(std::max<std::int64_t>(refill.count(), 1)),
      now_(std::move(now)),
      sweepAt_(kSweepEvery)
{}

std::int64_t AddressBuckets::Take(const std::string& address)
{
    if (burst_ <= 0) return 0;
    const std::int64_t nowMs = now_();
    std::lock_guard lock(mutex_);
    auto [at, added] = buckets_.try_emplace(address, Bucket{static_cast<double>(burst_), nowMs});
    Bucket& bucket = at->second;
    // A clock that was set back counts as no time passed, so it takes no tokens away.
    const auto elapsed = std::max<std::int64_t>(nowMs - bucket.updatedMs, 0);
    bucket.tokens = std::min(static_cast<double>(burst_),
                             bucket.tokens + static_cast<double>(elapsed) / refillMs_);
    bucket.updatedMs = nowMs;
    std::int64_t wait = 0;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
    } else {
        // With a refill of 1000 ms and 0.3 tokens, 700 ms are missing, which rounds up to 1
        // second; the 0.3 stays in the bucket.
        const double missingMs = (1 - bucket.tokens) * static_cast<double>(refillMs_);
        wait = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(missingMs / 1000)));
    }
    if (added && buckets_.size() >= sweepAt_) {
        ForgetFullBuckets(nowMs);
        sweepAt_ = buckets_.size() + kSweepEvery;
    }
    return wait;
}

std::size_t AddressBuckets::tracked() const
{
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void AddressBuckets::ForgetFullBuckets(std::int64_t nowMs)
{
    std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& bucket = entry.second;
        const double refilled =
            bucket.tokens + static_cast<double>(nowMs - bucket.updatedMs) / refillMs_;
        // A full bucket equals the one a new address gets, so dropping it changes no later answer.
        return refilled >= burst_;
    });
}

}  // namespace ombrix::server
