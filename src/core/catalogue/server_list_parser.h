#pragma once
// The service's server list: records separated by ":", each a run of "-"-separated tokens
// (runs of "-" count as one separator, a leading "-" is skipped): name, address, kind, list
// groups, service tiers, an unused field, round-trip. Kind 2 marks a server that does not answer
// echo requests; its round-trip is 250.

#include "core/catalogue/line_address.h"
#include "core/catalogue/server_table.h"

#include <string_view>

namespace ombrix::catalogue {

inline constexpr std::size_t kServerListCapacity = 40960;

// Parses the reply text (UTF-8). Texts are cut to their columns; records without any field,
// records whose address is no line's under `rules` (line_address.h) and records beyond the
// 200th are left out; missing fields stay empty (round-trip 0).
ServerList ParseServerList(std::string_view text, const LineAddressRules& rules = {});

// The body as received: a leading UTF-8 byte-order mark is skipped and the rest converted from
// the ANSI code page.
std::string ServerListText(std::string_view body);

}  // namespace ombrix::catalogue
