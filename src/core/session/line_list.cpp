/*
 * Offers lines by walking the catalogue in table order and testing each record's tier list, so the
 * table's order decides which allowed lines are cut.
 */
#include "core/session/line_list.h"

#include "core/catalogue/catalogue_cache.h"

namespace ombrix::session {

bool TierAllows(int tier, std::string_view tierList)
{
    // Commas around both texts stop tier 1 from matching inside "11,2": ",1," does not occur in
    // ",11,2,".
    const std::string item = "," + std::to_string(tier) + ",";
    const std::string list = "," + std::string(tierList) + ",";
    return list.find(item) != std::string::npos;
}

std::vector<std::string> FillLineList(const catalogue::ServerList& servers, int tier)
{
    std::vector<std::string> names;
    for (const catalogue::ServerRecord& record : servers) {
        if (names.size() == kOfferedLines) break;
        if (TierAllows(tier, record.tiers)) names.push_back(record.name);
    }
    return names;
}

bool RewriteCatalogueCache(const catalogue::ServerList& servers, const std::filesystem::path& file)
{
    return catalogue::WriteCatalogueCache(file, servers);
}

}  // namespace ombrix::session
