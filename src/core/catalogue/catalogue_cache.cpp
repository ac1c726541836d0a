#include "core/catalogue/catalogue_cache.h"

#include "core/catalogue/data_scramble.h"
#include "core/common/text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/regular_file.h"
#include "core/text/text_codec.h"

#include <algorithm>
#include <climits>

namespace ombrix::catalogue {
namespace {

std::string Column(const std::string& ansiField, std::size_t units)
{
    return common::TruncatedToUtf16Units(platform::AnsiToUtf8(ansiField), units);
}

}  // namespace

std::string EncodeCatalogueCache(const ServerList& servers)
{
    std::string text;
    for (const ServerRecord& r : servers) {
        std::string record = platform::Utf8ToAnsiLimited(r.name, kCacheTextBytes) + "-" +
                             platform::Utf8ToAnsiLimited(r.address, kCacheTextBytes) + "-" +
                             platform::Utf8ToAnsiLimited(r.groups, kCacheTextBytes) + "-" +
                             platform::Utf8ToAnsiLimited(r.tiers, kCacheTextBytes) + "-" +
                             std::to_string(r.rtt) + ";";
        if (text.size() + record.size() > kCacheWriteLimit) break;
        text += record;
    }
    return ScrambleWithOffset(text);
}

CatalogueCache DecodeCatalogueCache(std::string_view stored, const LineAddressRules& rules)
{
    stored = stored.substr(0, std::min(stored.size(), kCacheReadLimit));
    const std::string plain = UnscrambleWithOffset(stored);
    CatalogueCache cache;
    ServerRecord record;
    std::string address;  // as stored, before it is cut to its column
    std::string buffer;
    int field = 0;
    for (char c : plain) {
        if (c == '-' && field < 4) {
            std::string* columns[] = {&record.name, &record.address, &record.groups, &record.tiers};
            const std::size_t units[] = {kServerNameUnits, kAddressUnits, kGroupsUnits,
                                         kTiersUnits};
            *columns[field] = Column(buffer, units[field]);
            if (field == 1) address = platform::AnsiToUtf8(buffer);
            ++field;
            buffer.clear();
        } else if (c == ';') {
            record.rtt = static_cast<int>(
                std::clamp<long long>(common::LeadingInteger(buffer), INT_MIN, INT_MAX));
            if (KeepsLine(record.name, address, rules)) {
                MergeAddress(cache.addresses, record.address, record.rtt);
                cache.servers.push_back(std::move(record));
                if (cache.servers.size() == kMaxServers) break;
            }
            record = ServerRecord{};
            address.clear();
            field = 0;
            buffer.clear();
        } else if (buffer.size() < kCacheFieldLimit) {
            buffer.push_back(c);
        }
    }
    return cache;
}

std::optional<CatalogueCache> ReadCatalogueCache(const std::filesystem::path& file,
                                                 const LineAddressRules& rules)
{
    const platform::FileBytes read =
        platform::ReadRegularFile(file, kCacheReadLimit, platform::OverCap::TakePrefix);
    if (!read) return std::nullopt;
    return DecodeCatalogueCache(read.bytes, rules);
}

bool WriteCatalogueCache(const std::filesystem::path& file, const ServerList& servers)
{
    return platform::ReplaceFileAtomically(file, EncodeCatalogueCache(servers), 0644);
}

}  // namespace ombrix::catalogue
