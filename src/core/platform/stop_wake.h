#pragma once
// A stop asked for on another thread, made readable on a descriptor so that a wait on the bus
// (sd_bus_call.h) ends at once. Without a descriptor (none could be made) the waits look at the
// stop every kStopLook instead.

#include "core/platform/owned_fd.h"
#include "core/platform/sd_bus_call.h"

#include <chrono>
#include <optional>
#include <stop_token>

namespace ombrix::platform {

class StopWake
{
public:
    static constexpr std::chrono::milliseconds kStopLook{100};

    explicit StopWake(std::stop_token stop);
    ~StopWake();
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    bool Asked() const { return stop_.stop_requested(); }

    // Waits until the bus has something, the stop is asked for or `limit` has passed.
    sdbus::Status Wait(sdbus::Bus& bus, std::chrono::microseconds limit) const;

private:
    struct Write
    {
        int fd;
        void operator()() const;
    };
    std::stop_token stop_;
    OwnedFd fd_;
    std::optional<std::stop_callback<Write>> callback_;
};

}  // namespace ombrix::platform
