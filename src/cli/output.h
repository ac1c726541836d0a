#pragma once
// Results on standard output: one JSON object with --json, "name: value" lines without, where
// control characters in names and values are spelled out (common::TerminalSafeText).

#include <nlohmann/json.hpp>

namespace ombrix::cli {

void PrintResult(const nlohmann::ordered_json& result, bool json);

}  // namespace ombrix::cli
