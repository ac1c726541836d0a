#pragma once
// The line list sent to clients and the marker that tells them whether it changed.
//
// List: records joined by ":", each "name-address-kind-groups-tiers-0-rtt", names in GBK.
// Marker: the first 16 lowercase hex digits of SHA-256 over the exact list bytes.

#include "server/storage/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

std::string ServerListText(const std::vector<Line>& lines);
std::string ServerListMarker(std::string_view listText);

}  // namespace ombrix::server
