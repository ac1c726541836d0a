#pragma once
// The server catalogue of one client process: ServerTable, AddressTable and NetCheckState.
// Catalogue workers write the tables while windows may read them, so every access to the
// tables takes the lock and hands out copies. NetCheckState is stored with release order after
// the tables are final and read with acquire order; waiting for it needs no lock.

#include "core/catalog/server_table.h"

#include <atomic>
#include <mutex>

namespace ombrix::catalog {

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
};

}  // namespace ombrix::catalog
