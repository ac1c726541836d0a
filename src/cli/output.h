#pragma once
// Results on standard output: one JSON object with --json, "name: value" lines without.

#include <nlohmann/json.hpp>

namespace ombrix::cli {

void PrintResult(const nlohmann::ordered_json& result, bool json);

}  // namespace ombrix::cli
