#include "core/platform/adapter_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace ombrix::platform {

std::vector<AdapterAddress> ListAdapterIpv4Addresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    struct Entry
    {
        unsigned index;
        AdapterAddress address;
    };
    std::vector<Entry> entries;
    for (const ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || !item->ifa_name) continue;
        if (!(item->ifa_flags & IFF_UP)) continue;
        sockaddr_in address{};
        std::memcpy(&address, item->ifa_addr, sizeof address);
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) continue;
        entries.push_back({::if_nametoindex(item->ifa_name), {item->ifa_name, text}});
    }
    ::freeifaddrs(list);
    // The adapter list comes from the kernel in index order already; the sort keeps that order
    // fixed whatever the C library does, and leaves each adapter's own order as it is.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index < b.index; });
    std::vector<AdapterAddress> result;
    result.reserve(entries.size());
    for (Entry& entry : entries) result.push_back(std::move(entry.address));
    return result;
}

}  // namespace ombrix::platform
