#pragma once
// The records of the server catalogue (ServerTable: one record per line offered to the user;
// AddressTable: one entry per distinct address with its round-trip), the values of
// NetCheckState, and the table operations of the catalogue work: merge, sort, regroup.

#include <cstddef>
#include <string>
#include <vector>

namespace ombrix::catalogue {

inline constexpr std::size_t kMaxServers = 200;
inline constexpr std::size_t kMaxAddresses = 200;
// Text columns, in UTF-16 units without the terminator.
inline constexpr std::size_t kServerNameUnits = 199;
inline constexpr std::size_t kAddressUnits = 49;
inline constexpr std::size_t kGroupsUnits = 49;
inline constexpr std::size_t kTiersUnits = 99;

struct ServerRecord
{
    std::string name;
    std::string address;
    std::string groups;  // comma-separated line groups
    std::string tiers;   // comma-separated service tiers
    int rtt = 0;

    bool operator==(const ServerRecord&) const = default;
};

struct AddressEntry
{
    std::string address;
    int rtt = 0;

    bool operator==(const AddressEntry&) const = default;
};

using ServerList = std::vector<ServerRecord>;
using AddressList = std::vector<AddressEntry>;

enum NetCheckValue : int
{
    kNetCheckIdle = 0,
    kNetCheckRunning = 1,
    kNetCheckComplete = 2,
    kNetCheckRefreshRequested = 100,
    // The catalogue could not be loaded this run (marker page, cache file or download failed);
    // nobody needs to wait any longer.
    kNetCheckFailed = -1,
};

// Appends the address with its round-trip unless an entry with exactly that text exists or the
// table is full.
void MergeAddress(AddressList& addresses, const std::string& address, int rtt);

// Exchange sort by ascending round-trip: equal values are never exchanged.
void SortAddressTable(AddressList& addresses);

// The records regrouped in the order of the address table, each with its address's round-trip.
ServerList ReorderServerTable(const ServerList& servers, const AddressList& addresses);

}  // namespace ombrix::catalogue
