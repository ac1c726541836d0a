#include "core/catalogue/server_table.h"

#include <utility>

namespace ombrix::catalogue {

void MergeAddress(AddressList& addresses, const std::string& address, int rtt)
{
    for (const AddressEntry& entry : addresses)
        if (entry.address == address) return;
    if (addresses.size() < kMaxAddresses) addresses.push_back({address, rtt});
}

void SortAddressTable(AddressList& addresses)
{
    const std::size_t count = addresses.size();
    for (std::size_t i = 0; i + 1 < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (addresses[j].rtt < addresses[i].rtt) std::swap(addresses[i], addresses[j]);
}

ServerList ReorderServerTable(const ServerList& servers, const AddressList& addresses)
{
    ServerList work;
    work.reserve(servers.size());
    for (const AddressEntry& entry : addresses) {
        for (const ServerRecord& record : servers) {
            if (record.address != entry.address) continue;
            ServerRecord copy = record;
            copy.rtt = entry.rtt;
            work.push_back(std::move(copy));
        }
    }
    return work;
}

}  // namespace ombrix::catalogue
