#pragma once
// A token bucket of account checks per client address, in this process's memory: each address
// may make `burst` checks at once and one more per `refill`. Buckets that have filled up again
// are forgotten, so memory follows the addresses of the last few seconds.

#include "server/http/check_limits.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ombrix::server {

class AddressBuckets
{
public:
    AddressBuckets(int burst, std::chrono::milliseconds refill, WallClock now);

    // Takes one check from address's bucket: 0 when it may go ahead, else the whole seconds
    // (at least 1) until the bucket holds one again.
    std::int64_t Take(const std::string& address);

    std::size_t tracked() const;

private:
    struct Bucket
    {
        double tokens = 0;
        std::int64_t updatedMs = 0;
    };
    void ForgetFullBuckets(std::int64_t nowMs);

    const int burst_;
    const std::int64_t refillMs_;
    const WallClock now_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::size_t sweepAt_;
};

}  // namespace ombrix::server
