/*
 * A stop request runs a callback that writes to an eventfd, which Wait gives the bus to watch next
 * to its own events. Nothing here reads the eventfd back, so it stays readable once written.
 */
#include "core/platform/stop_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ombrix::platform {

StopWake::StopWake(std::stop_token stop)
    : stop_(std::move(stop)), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Made last, as a stop already requested runs the callback right here.
    callback_.emplace(stop_, Write{fd_.get()});
}

StopWake::~StopWake()
{
    // The callback goes first: it no longer writes to the descriptor.
    callback_.reset();
}

sdbus::Status StopWake::Wait(sdbus::Bus& bus, std::chrono::microseconds limit) const
{
    if (!fd_.valid()) return bus.Wait(std::min<std::chrono::microseconds>(limit, kStopLook));
    auto waited = bus.WaitWith(fd_.get(), limit);
    if (!waited) return common::Unexpected(waited.error());
    return {};
}

void StopWake::Write::operator()() const
{
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace ombrix::platform
