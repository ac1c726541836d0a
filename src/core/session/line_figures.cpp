/*
 * Keeps burst figures by line name and turns them into rounded numbers and texts. Store and Find
 * share one map under the mutex, and Find returns a copy, so its caller needs no lock. The texts
 * and IsPoorLine use the same rounding, so a line is judged by the figures as shown.
 */
#include "core/session/line_figures.h"

#include "core/common/messages.h"

#include <cmath>
#include <cstdio>

namespace ombrix::session {
namespace {

constexpr int kNoPingRoundTrip = 250;

std::string Format(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void LineFigures::Store(const std::vector<std::string>& names,
                        const std::vector<std::optional<net::BurstFigures>>& figures)
{
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name without figures, or beyond the end of a shorter `figures`, loses its old entry;
        // names not in the batch keep theirs.
        if (i < figures.size() && figures[i])
            figures_.insert_or_assign(names[i], *figures[i]);
        else
            figures_.erase(names[i]);
    }
}

std::optional<net::BurstFigures> LineFigures::Find(std::string_view name) const
{
    const std::lock_guard lock(mutex_);
    const auto found = figures_.find(name);
    if (found == figures_.end()) return std::nullopt;
    return found->second;
}

int RoundedLoss(const net::BurstFigures& figures)
{
    return static_cast<int>(std::lround(figures.LossPercent()));
}

std::optional<int> RoundedJitter(const net::BurstFigures& figures)
{
    if (!figures.jitter) return std::nullopt;
    return static_cast<int>(std::lround(*figures.jitter));
}

std::string LossText(const net::BurstFigures& figures)
{
    return Format(common::kLossFormat, RoundedLoss(figures));
}

std::string JitterText(const net::BurstFigures& figures)
{
    const std::optional<int> jitter = RoundedJitter(figures);
    return jitter ? Format(common::kRoundTripFormat, *jitter) : std::string(common::kNoFigureText);
}

bool IsPoorLine(const net::BurstFigures& figures)
{
    const std::optional<int> jitter = RoundedJitter(figures);
    // Without a jitter figure the loss alone decides.
    return RoundedLoss(figures) >= kPoorLineLoss || (jitter && *jitter >= kPoorLineJitter);
}

std::string RoundTripText(int rtt)
{
    // 250 is shown as the no-ping text, while 249 or 251 appears as a number.
    if (rtt == kNoPingRoundTrip) return std::string(common::kNoPingText);
    return Format(common::kRoundTripFormat, rtt);
}

std::string LineFiguresText(int rtt, const std::optional<net::BurstFigures>& figures)
{
    // A measured mean takes precedence over `rtt`, so the rule for 250 applies only without one.
    std::string text =
        figures && figures->mean
            ? Format(common::kRoundTripFormat, static_cast<int>(std::lround(*figures->mean)))
            : RoundTripText(rtt);
    // A loss of 0.4 percent rounds to 0 and adds nothing.
    if (figures && RoundedLoss(*figures) > 0)
        text += Format(common::kLineLossFormat, RoundedLoss(*figures));
    return text;
}

}  // namespace ombrix::session
