#pragma once
// The service's use of the shared version comparison: whether a client is offered the release.

#include "core/common/version_compare.h"

#include <string_view>

namespace ombrix::server {

using common::CompareVersions;

// True only when both versions are well formed and the client's is older than the release.
inline bool ClientNeedsUpdate(std::string_view clientVersion, std::string_view releaseVersion)
{
    return common::IsOlderVersion(clientVersion, releaseVersion);
}

}  // namespace ombrix::server
