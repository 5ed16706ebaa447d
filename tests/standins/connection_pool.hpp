#pragma once
// The connections the table API's requests run on, as the hosted service keeps a pool: each
// request leases one for its transaction and gives it back, so requests of different accounts
// overlap inside the database exactly as PostgreSQL lets them.
//
// Thread-safe. Connections are opened on demand up to `limit`; a lease beyond that waits for
// one to come back. A connection comes back clean or not at all: one left inside a transaction
// (a request that threw) is rolled back, and one that lost its server is closed. The pool must
// outlive its leases.

#include "pg_connection.hpp"

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvarium::standins {

class ConnectionPool {
public:
    using Opener = std::function<std::expected<std::unique_ptr<PgConnection>, std::string>()>;

    ConnectionPool(Opener open, std::size_t limit);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    class Lease {
    public:
        Lease(Lease&& other) noexcept : pool_(other.pool_), connection_(std::move(other.connection_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }

    private:
        friend class ConnectionPool;
        Lease(ConnectionPool& pool, std::unique_ptr<PgConnection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ConnectionPool& pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    // A connection of its own for the caller; throws std::runtime_error when none can be opened.
    Lease lease();

private:
    void give_back(std::unique_ptr<PgConnection> connection);

    Opener open_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t opened_ = 0;  // leased plus idle
};

}  // namespace tolvarium::standins
