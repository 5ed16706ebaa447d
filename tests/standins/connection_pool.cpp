#include "connection_pool.hpp"

#include <stdexcept>

namespace tolvarium::standins {

ConnectionPool::ConnectionPool(Opener open, std::size_t limit) : open_(std::move(open)), limit_(limit == 0 ? 1 : limit) {}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_.give_back(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::lease() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || opened_ < limit_; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    ++opened_;
    lock.unlock();
    // Opened outside the lock: a slow connect must not hold up leases of idle connections.
    auto opened = open_();
    if (!opened) {
        {
            std::lock_guard relock(mutex_);
            --opened_;
        }
        returned_.notify_one();
        throw std::runtime_error(opened.error());
    }
    return Lease(*this, std::move(*opened));
}

void ConnectionPool::give_back(std::unique_ptr<PgConnection> connection) {
    if (connection->in_transaction()) connection->exec_quietly("rollback");
    if (!connection->usable()) connection.reset();
    {
        std::lock_guard lock(mutex_);
        if (connection) idle_.push_back(std::move(connection));
        else --opened_;
    }
    returned_.notify_one();
}

}  // namespace tolvarium::standins
