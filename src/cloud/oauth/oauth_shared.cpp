#include "cloud/oauth/oauth_shared.hpp"

namespace tolvarium {

void OAuthShared::reset() {
    attempt.clear();
    code.clear();
    error.clear();
    pending.clear();
    received.store(false);
}

void OAuthShared::announce_callback() {
    received.store(true);
    {
        // Counted under the waiters' mutex, so that a waiter between its test and its wait
        // cannot miss the wake-up.
        std::lock_guard lock(arrival_mutex_);
        ++announcements_;
    }
    arrived_.notify_all();
}

bool OAuthShared::wait_until_received(std::chrono::milliseconds timeout) {
    std::unique_lock lock(arrival_mutex_);
    return arrived_.wait_for(lock, timeout, [this] { return received.load(); });
}

void OAuthShared::wait_for_announcement(std::chrono::milliseconds timeout) {
    std::unique_lock lock(arrival_mutex_);
    if (received.load()) return;
    const std::uint64_t seen = announcements_;
    arrived_.wait_for(lock, timeout, [&] { return announcements_ != seen; });
}

}  // namespace tolvarium
