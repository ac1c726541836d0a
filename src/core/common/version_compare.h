#pragma once
// Dotted numeric version comparison ("5.5" == "5.5.0" < "5.5.0.1" < "5.6"), as the service
// decides whether to offer an update and the client whether an updater is newer than itself.

#include <optional>
#include <string_view>

namespace ombrix::common {

// Negative, zero or positive as a is older than, equal to or newer than b. Missing pieces count
// as 0. nullopt when either text is empty or has a piece that is not a run of decimal digits.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// True when the text is a version CompareVersions can order.
bool IsDottedVersion(std::string_view version);

// True only when both versions are well formed and `older` is older than `newer`.
bool IsOlderVersion(std::string_view older, std::string_view newer);

}  // namespace ombrix::common
