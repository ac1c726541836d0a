#pragma once
// The server catalogue of one client process: ServerTable, AddressTable and NetCheckState.
// Catalogue workers write the tables while windows may read them, so every access to the
// tables takes the lock and hands out copies. NetCheckState is stored with release order after
// the tables are final and read with acquire order; waiting for it needs no lock.

#include "core/catalogue/server_table.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ombrix::catalogue {

class Catalogue
{
public:
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    int State() const { return state_.load(std::memory_order_acquire); }
    // Stores the state and wakes every waiter.
    void SetState(int value);
    // Blocks until the state is complete (2) or failed (-1) and returns it.
    int WaitUntilSettled() const;
    // The same, but gives up when `stop` is requested and returns the state it has then.
    int WaitUntilSettled(std::stop_token stop) const;

    // One refresh of the tables at a time after the login's catalogue work: a window that
    // measures and re-sorts the lines holds the refresh from TryBeginRefresh (false while the
    // catalogue is not settled or another refresh runs) to EndRefresh.
    bool TryBeginRefresh();
    void EndRefresh();
    bool Refreshing() const;

    ServerList Servers() const;
    AddressList Addresses() const;
    void SetServers(ServerList servers);
    void SetAddresses(AddressList addresses);
    // Both tables at once, as the cache gives them.
    void SetTables(ServerList servers, AddressList addresses);

private:
    mutable std::mutex mutex_;
    ServerList servers_;
    AddressList addresses_;
    std::atomic<int> state_{kNetCheckIdle};
    mutable std::mutex waitMutex_;
    mutable std::condition_variable_any changed_;
    bool refreshing_ = false;  // guarded by waitMutex_
};

}  // namespace ombrix::catalogue
