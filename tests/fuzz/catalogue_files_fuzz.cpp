// Any server list, seti.dat, glist.dat, rlist.dat or user.dat: the readers stay inside the
// input and inside their limits, and every line they keep has a line's address. The first byte
// picks the reader.

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/game_table.h"
#include "core/catalogue/server_list_parser.h"
#include "core/session/route_list.h"
#include "core/session/user_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ombrix;

namespace {

// A line passes when its refusal text is empty, so one refused address fails the whole list. An
// empty list passes, since a reader may keep nothing of a malformed input.
bool AllLines(const catalogue::ServerList& servers)
{
    for (const auto& s : servers)
        if (!catalogue::LineAddressRefusal(s.address, {}).empty()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no reader to pick, and size - 1 below would wrap round to a
    // huge length.
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The picking byte is not part of what the reader sees. The remainder gives every byte value a
    // reader: 7 % 5 = 2 goes to the game text, and 4 falls to the default.
    switch (data[0] % 5) {
        case 0: {
            const auto servers = catalogue::ParseServerList(catalogue::ServerListText(input));
            if (servers.size() > catalogue::kMaxServers || !AllLines(servers)) std::abort();
            break;
        }
        case 1: {
            const auto cache = catalogue::DecodeCatalogueCache(input);
            if (cache.servers.size() > catalogue::kMaxServers ||
                cache.addresses.size() > catalogue::kMaxAddresses || !AllLines(cache.servers))
                std::abort();
            break;
        }
        case 2: {
            const auto games = catalogue::ParseGameText(input);
            if (games.size() > catalogue::kMaxGames) std::abort();
            // The route key's size counts bytes while its limit counts units, hence the factor of
            // four.
            for (const auto& g : games)
                if (g.shortName.empty() || g.routeKey.size() > 4 * catalogue::kRouteKeyUnits)
                    std::abort();
            break;
        }
        case 3: {
            // The first byte sets the key's length, 0 to 7, and stays in the input: 'B' is 66, 66
            // % 8 = 2, so the key is the first two bytes. The cast keeps bytes above 127 from
            // giving a negative remainder where char is signed.
            const std::size_t split = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 8;
            const auto key = input.substr(0, std::min(split, input.size()));
            const auto routes = session::GameRouteEntries(input, key);
            for (const auto& r : routes)
                if (r.mask.size() > session::kRouteFieldBytes) std::abort();
            break;
        }
        default: {
            const auto user = session::ParseUserText(input);
            if (user.games.size() > session::kUserFileLimit) std::abort();
            break;
        }
    }
    return 0;
}
