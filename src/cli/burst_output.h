#pragma once
// The burst options of ombrix-cli (--burst N, --interval MS) and the figures a burst prints.

#include "cli/arguments.h"
#include "core/net/burst_probe.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ombrix::cli {

// A whole number from `low` to `high`; nothing for any other text.
std::optional<int> WholeNumber(const std::string& text, int low, int high);

// The settings --burst and --interval ask for; an empty --burst value means the default count.
// On a bad value, prints the usage error and gives nothing.
std::optional<net::BurstSettings> BurstOptions(const Arguments& args);

// Milliseconds to the microsecond, or null.
nlohmann::ordered_json Milliseconds(const std::optional<double>& value);

// Adds sent, received, loss (per cent), min, mean, max and jitter to `object`; a host that had
// no address gets the figures of nothing sent and "error": "unresolved".
void AddBurstFigures(nlohmann::ordered_json& object,
                     const std::optional<net::BurstFigures>& figures);

}  // namespace ombrix::cli
