#pragma once
// The loss and jitter of the lines, by line name, as the last echo burst measured them: a burst
// worker stores them, the windows read them. A worker may outlive the window that started it,
// so the client state shares this object with it and every access takes the lock.

#include "core/net/burst_probe.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

// A line from this much loss (whole per cent) or jitter (whole ms) on is drawn as a poor one.
inline constexpr int kPoorLineLoss = 20;
inline constexpr int kPoorLineJitter = 30;

class LineFigures
{
public:
    // Each name takes the figures of its place; a name without figures (no address) loses
    // what it had. Names not in the list keep theirs.
    void Store(const std::vector<std::string>& names,
               const std::vector<std::optional<net::BurstFigures>>& figures);
    std::optional<net::BurstFigures> Find(std::string_view name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, net::BurstFigures, std::less<>> figures_;
};

// The loss in whole per cent, the jitter in whole milliseconds (none with fewer than two
// replies).
int RoundedLoss(const net::BurstFigures& figures);
std::optional<int> RoundedJitter(const net::BurstFigures& figures);
// "10%"; "3 ms", or "-" without a jitter.
std::string LossText(const net::BurstFigures& figures);
std::string JitterText(const net::BurstFigures& figures);
// The rounded loss or jitter reaches its limit.
bool IsPoorLine(const net::BurstFigures& figures);

// A round-trip as the lines show it: "防PING" for 250, otherwise "N ms".
std::string RoundTripText(int rtt);
// The figures the line box shows beside a line's name: the burst's mean round-trip, and the
// loss when there was some ("32 ms · 丢包 10%"); without a burst's figures, or without a reply
// in the burst, the probe's round-trip `rtt`.
std::string LineFiguresText(int rtt, const std::optional<net::BurstFigures>& figures);

}  // namespace ombrix::session
