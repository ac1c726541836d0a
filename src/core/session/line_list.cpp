/*
 * Walks the table in the order it already has, so sort it before filling the list or rewriting the
 * cache.
 */
#include "core/session/line_list.h"

#include "core/catalog/catalogue_cache.h"

namespace ombrix::session {

bool TierAllows(int tier, std::string_view tierList)
{
    // The added commas make an item match whole: tier 1 gives ",1,", which is not found in
    // ",12,3,".
    const std::string item = "," + std::to_string(tier) + ",";
    const std::string list = "," + std::string(tierList) + ",";
    return list.find(item) != std::string::npos;
}

std::vector<std::string> FillLineList(const catalog::ServerList& servers, int tier)
{
    std::vector<std::string> names;
    for (const catalog::ServerRecord& record : servers) {
        if (names.size() == kOfferedLines) break;
        if (TierAllows(tier, record.tiers)) names.push_back(record.name);
    }
    return names;
}

bool RewriteCatalogueCache(const catalog::ServerList& servers, const std::filesystem::path& file)
{
    return catalog::WriteCatalogueCache(file, servers);
}

}  // namespace ombrix::session
