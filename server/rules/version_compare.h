#pragma once
// Dotted numeric version comparison ("5.5" == "5.5.0" < "5.5.0.1" < "5.6").

#include <optional>
#include <string_view>

namespace ombrix::server {

// Negative, zero or positive as a is older than, equal to or newer than b. Missing pieces count
// as 0. nullopt when either text is empty or has a piece that is not a run of decimal digits.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// True only when both versions are well formed and the client's is older than the release.
bool ClientNeedsUpdate(std::string_view clientVersion, std::string_view releaseVersion);

}  // namespace ombrix::server
