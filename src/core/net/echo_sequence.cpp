#include "core/net/echo_sequence.h"

#include <atomic>

namespace ombrix::net {
namespace {

// Atomic so that probes on several threads still take distinct numbers.
std::atomic<std::uint16_t> nextSequence{0};

}  // namespace

std::uint16_t TakeEchoSequence()
{
    return nextSequence.fetch_add(1, std::memory_order_relaxed);
}

void SetNextEchoSequence(std::uint16_t next)
{
    nextSequence.store(next, std::memory_order_relaxed);
}

}  // namespace ombrix::net
