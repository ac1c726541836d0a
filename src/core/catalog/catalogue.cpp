#include "core/catalog/catalogue.h"

#include <utility>

namespace ombrix::catalog {

void Catalogue::SetState(int value)
{
    state_.store(value, std::memory_order_release);
    state_.notify_all();
}

int Catalogue::WaitUntilSettled() const
{
    int state = State();
    while (state != kNetCheckComplete && state != kNetCheckFailed) {
        // Returns once the value differs from the one passed in; the loop goes on through states
        // that are not settled.
        state_.wait(state, std::memory_order_acquire);
        state = State();
    }
    return state;
}

ServerList Catalogue::Servers() const
{
    std::lock_guard lock(mutex_);
    return servers_;
}

AddressList Catalogue::Addresses() const
{
    std::lock_guard lock(mutex_);
    return addresses_;
}

void Catalogue::SetServers(ServerList servers)
{
    std::lock_guard lock(mutex_);
    servers_ = std::move(servers);
}

void Catalogue::SetAddresses(AddressList addresses)
{
    std::lock_guard lock(mutex_);
    addresses_ = std::move(addresses);
}

void Catalogue::SetTables(ServerList servers, AddressList addresses)
{
    // One lock covers both, but Servers and Addresses lock separately, so a reader calling both
    // may get one table from before this change and one from after.
    std::lock_guard lock(mutex_);
    servers_ = std::move(servers);
    addresses_ = std::move(addresses);
}

}  // namespace ombrix::catalog
