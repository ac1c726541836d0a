#include "server/storage/connection_pool.h"

#include <chrono>

namespace ombrix::server {
namespace {

// A caller waits this long for a connection before giving up, so that a stalled database
// turns into quick refusals instead of a growing queue of waiting threads.
constexpr auto kAcquireWait = std::chrono::seconds(2);

}  // namespace

ConnectionPool::ConnectionPool(Factory factory, int size)
    : factory_(std::move(factory)), size_(size < 1 ? 1 : size)
{}

ConnectionPool::Lease::~Lease()
{
    if (pool_ && connection_) pool_->Return(std::move(connection_));
}

void ConnectionPool::Adopt(std::unique_ptr<SqlConnection> connection)
{
    std::lock_guard lock(mutex_);
    ++made_;
    idle_.push_back(std::move(connection));
}

void ConnectionPool::Return(std::unique_ptr<SqlConnection> connection)
{
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    returned_.notify_one();
}

common::ValueOrError<ConnectionPool::Lease, std::string> ConnectionPool::Acquire()
{
    std::unique_lock lock(mutex_);
    const bool available =
        returned_.wait_for(lock, kAcquireWait, [this] { return !idle_.empty() || made_ < size_; });
    if (!available)
        return common::Unexpected<std::string>("every connection to the database is in use");
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(connection));
    }
    ++made_;
    lock.unlock();
    Made connection = factory_();
    if (!connection) {
        lock.lock();
        --made_;
        lock.unlock();
        returned_.notify_one();
        return common::Unexpected(std::move(connection).error());
    }
    return Lease(this, std::move(connection).value());
}

}  // namespace ombrix::server
