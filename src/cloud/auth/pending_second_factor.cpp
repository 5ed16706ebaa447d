#include "cloud/auth/pending_second_factor.hpp"

#include <map>
#include <mutex>

namespace tolvarium {
namespace {

// One waiting sign-in per vault state. Its own mutex is never held while the Vault lock is
// taken, so the two cannot deadlock whatever order the callers hold them in.
struct Waiting {
    std::mutex mutex;
    std::map<const SharedVault*, WaitingSignIn> by_state;
};

Waiting& waiting() {
    static Waiting held;
    return held;
}

std::optional<WaitingSignIn> copy_of(SharedVault& state) {
    std::lock_guard lock(waiting().mutex);
    auto found = waiting().by_state.find(&state);
    if (found == waiting().by_state.end()) return std::nullopt;
    return found->second;
}

// Drops the entry only when it is still the one whose session is `session`.
void drop_if_same(SharedVault& state, const CloudSession& session) {
    std::optional<WaitingSignIn> dropped;  // destroyed after the mutex is released
    std::lock_guard lock(waiting().mutex);
    auto found = waiting().by_state.find(&state);
    if (found == waiting().by_state.end() || !(found->second.session == session)) return;
    dropped = std::move(found->second);
    waiting().by_state.erase(found);
}

bool still_valid(SharedVault& state, const WaitingSignIn& held) { return state.lock()->is_current(held.ticket); }

}  // namespace

void hold_for_second_factor(SharedVault& state, WaitingSignIn held) {
    std::optional<WaitingSignIn> replaced;
    std::lock_guard lock(waiting().mutex);
    auto [at, inserted] = waiting().by_state.try_emplace(&state, std::move(held));
    if (!inserted) {
        replaced = std::move(at->second);
        at->second = std::move(held);
    }
}

std::optional<CloudSession> waiting_second_factor_session(SharedVault& state) {
    auto held = copy_of(state);
    if (!held) return std::nullopt;
    if (!still_valid(state, *held)) {
        drop_if_same(state, held->session);
        return std::nullopt;
    }
    return held->session;
}

std::optional<WaitingSignIn> take_waiting_sign_in(SharedVault& state, const CloudSession& sent_for) {
    auto held = copy_of(state);
    if (!held || !(held->session == sent_for)) return std::nullopt;
    drop_if_same(state, sent_for);
    if (!still_valid(state, *held)) return std::nullopt;
    return held;
}

void drop_waiting_sign_in(SharedVault& state) {
    std::optional<WaitingSignIn> dropped;
    std::lock_guard lock(waiting().mutex);
    auto found = waiting().by_state.find(&state);
    if (found == waiting().by_state.end()) return;
    dropped = std::move(found->second);
    waiting().by_state.erase(found);
}

}  // namespace tolvarium
