#pragma once
// A value an Account keeps for the follow-up call about one address (a reset waiting for its
// factor, a sign-in waiting for the new password), for a bounded time. Held is a struct with
// `email` and `since` (steady clock). Each call takes `mutex` alone, never across another lock.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tolvarium {

// The value kept in `slot`, when it was kept for `email` less than `wait` ago; the slot is empty
// afterwards either way.
template <class Held>
std::optional<Held> take_held_for(std::mutex& mutex, std::optional<Held>& slot, const std::string& email,
                                  std::chrono::steady_clock::duration wait) {
    std::lock_guard lock(mutex);
    std::optional<Held> held = std::exchange(slot, std::nullopt);
    if (!held || held->email != email || std::chrono::steady_clock::now() - held->since > wait) return std::nullopt;
    return held;
}

// Keeps `held` in `slot`, replacing what was kept.
template <class Held>
void keep_held(std::mutex& mutex, std::optional<Held>& slot, Held held) {
    std::lock_guard lock(mutex);
    slot = std::move(held);
}

}  // namespace tolvarium
