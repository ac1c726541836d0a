#include "core/catalogue/server_list_parser.h"

#include "core/common/text.h"
#include "core/text/text_codec.h"

#include <algorithm>
#include <climits>

namespace ombrix::catalogue {
namespace {

constexpr int kKindSilent = 2;
constexpr int kSilentRoundTrip = 250;

std::vector<std::string_view> Tokens(std::string_view record, char separator)
{
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < record.size()) {
        while (pos < record.size() && record[pos] == separator) ++pos;
        if (pos >= record.size()) break;
        const std::size_t end = std::min(record.find(separator, pos), record.size());
        tokens.push_back(record.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

int IntegerOf(std::string_view text)
{
    return static_cast<int>(std::clamp<long long>(common::LeadingInteger(text), INT_MIN, INT_MAX));
}

}  // namespace

ServerList ParseServerList(std::string_view text, const LineAddressRules& rules)
{
    ServerList servers;
    std::size_t pos = 0;
    while (pos <= text.size() && servers.size() < kMaxServers) {
        const std::size_t end = std::min(text.find(':', pos), text.size());
        const auto fields = Tokens(text.substr(pos, end - pos), '-');
        pos = end + 1;
        if (fields.empty()) continue;
        auto field = [&](std::size_t i) {
            return i < fields.size() ? fields[i] : std::string_view();
        };
        if (!KeepsLine(field(0), field(1), rules)) continue;
        ServerRecord record;
        record.name = common::TruncatedToUtf16Units(field(0), kServerNameUnits);
        record.address = common::TruncatedToUtf16Units(field(1), kAddressUnits);
        record.groups = common::TruncatedToUtf16Units(field(3), kGroupsUnits);
        record.tiers = common::TruncatedToUtf16Units(field(4), kTiersUnits);
        record.rtt = IntegerOf(field(2)) == kKindSilent ? kSilentRoundTrip : IntegerOf(field(6));
        servers.push_back(std::move(record));
    }
    return servers;
}

std::string ServerListText(std::string_view body)
{
    body = body.substr(0, std::min(body.size(), kServerListCapacity));
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    return platform::AnsiToUtf8(body.substr(0, body.find('\0')));
}

}  // namespace ombrix::catalogue
