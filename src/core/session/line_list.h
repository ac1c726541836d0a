#pragma once
// The lines the main window offers: the fastest six of the catalogue that the account's service
// tier may use, and the cache rewrite that keeps the next start in the current order.

#include "core/catalogue/server_table.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

inline constexpr std::size_t kOfferedLines = 6;

// Whether `tier` is an item of the comma-separated list: ",N," occurs in ",LIST,". Items match
// as exact text only.
bool TierAllows(int tier, std::string_view tierList);

// The names of the first six records, in table order, whose service tiers allow `tier`.
std::vector<std::string> FillLineList(const catalogue::ServerList& servers, int tier);

// Writes seti.dat from the table in its current order, each record with its own round-trip.
bool RewriteCatalogueCache(const catalogue::ServerList& servers,
                           const std::filesystem::path& file = "seti.dat");

}  // namespace ombrix::session
