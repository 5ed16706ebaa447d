#include "cloud/oauth/oauth_shared.hpp"

#include <vector>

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
    std::vector<std::function<void()>> listening;
    {
        // Counted under the waiters' mutex, so that a waiter between its test and its wait
        // cannot miss the wake-up.
        std::lock_guard lock(arrival_mutex_);
        ++announcements_;
        for (const auto& [id, listener] : listeners_) listening.push_back(listener);
    }
    arrived_.notify_all();
    for (const auto& listener : listening) listener();
}

std::uint64_t OAuthShared::listen_for_announcements(std::function<void()> listener) {
    std::lock_guard lock(arrival_mutex_);
    const std::uint64_t id = next_listener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void OAuthShared::stop_listening(std::uint64_t id) {
    std::lock_guard lock(arrival_mutex_);
    listeners_.erase(id);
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
