#pragma once
// Connections to one database shared by the threads of the service: at most `size`
// connections, made when first needed and handed to one thread at a time.

#include "core/common/value_or_error.h"
#include "server/storage/sql_connection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::server {

class ConnectionPool
{
public:
    // One connection, or the reason why none could be made.
    using Made = common::ValueOrError<std::unique_ptr<SqlConnection>, std::string>;
    // Makes one connection.
    using Factory = std::function<Made()>;

    ConnectionPool(Factory factory, int size);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A connection for the lifetime of the lease; it goes back to the pool afterwards.
    class Lease
    {
    public:
        Lease() = default;
        Lease(ConnectionPool* pool, std::unique_ptr<SqlConnection> connection)
            : pool_(pool), connection_(std::move(connection))
        {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        explicit operator bool() const { return connection_ != nullptr; }
        SqlConnection* operator->() const { return connection_.get(); }
        SqlConnection& operator*() const { return *connection_; }

    private:
        ConnectionPool* pool_ = nullptr;
        std::unique_ptr<SqlConnection> connection_;
    };

    // Waits (bounded) for an idle connection, or makes a new one while fewer than size exist.
    // The reason when none could be had.
    common::ValueOrError<Lease, std::string> Acquire();

    // Hands a connection made elsewhere to the pool (the first one, made when opening).
    void Adopt(std::unique_ptr<SqlConnection> connection);

private:
    void Return(std::unique_ptr<SqlConnection> connection);

    Factory factory_;
    const int size_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int made_ = 0;
};

}  // namespace ombrix::server
