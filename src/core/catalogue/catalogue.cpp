#include "core/catalogue/catalogue.h"

#include <utility>

namespace ombrix::catalogue {

namespace {

bool Settled(int state)
{
    return state == kNetCheckComplete || state == kNetCheckFailed;
}

}  // namespace

void Catalogue::SetState(int value)
{
    {
        // Taken so that a waiter cannot miss the change between its test and its wait.
        std::lock_guard lock(waitMutex_);
        state_.store(value, std::memory_order_release);
    }
    state_.notify_all();
    changed_.notify_all();
}

int Catalogue::WaitUntilSettled(std::stop_token stop) const
{
    std::unique_lock lock(waitMutex_);
    changed_.wait(lock, stop, [this] { return Settled(State()); });
    return State();
}

bool Catalogue::TryBeginRefresh()
{
    std::lock_guard lock(waitMutex_);
    if (refreshing_ || !Settled(State())) return false;
    refreshing_ = true;
    return true;
}

void Catalogue::EndRefresh()
{
    {
        std::lock_guard lock(waitMutex_);
        refreshing_ = false;
    }
    changed_.notify_all();
}

bool Catalogue::Refreshing() const
{
    std::lock_guard lock(waitMutex_);
    return refreshing_;
}

int Catalogue::WaitUntilSettled() const
{
    int state = State();
    while (state != kNetCheckComplete && state != kNetCheckFailed) {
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
    std::lock_guard lock(mutex_);
    servers_ = std::move(servers);
    addresses_ = std::move(addresses);
}

}  // namespace ombrix::catalogue
