#include "cloud/auth/pending_second_factor.hpp"

#include <mutex>
#include <utility>

#include "cloud/account/account.hpp"

namespace tolvarium {
namespace {

std::optional<WaitingSignIn> copy_of(SharedVault& state) {
    Account& account = account_of(state);
    std::lock_guard lock(account.waiting_mutex);
    return account.waiting_sign_in;
}

// Takes the waiting sign-in out, only when it is still the one whose session is `session` (none
// names any). The caller destroys it after the mutex is released.
std::optional<WaitingSignIn> take_out(SharedVault& state, const CloudSession* session) {
    Account& account = account_of(state);
    std::lock_guard lock(account.waiting_mutex);
    if (!account.waiting_sign_in || (session && !(account.waiting_sign_in->session == *session))) return std::nullopt;
    return std::exchange(account.waiting_sign_in, std::nullopt);
}

bool still_valid(SharedVault& state, const WaitingSignIn& held) { return state.lock()->is_current(held.ticket); }

}  // namespace

void hold_for_second_factor(SharedVault& state, WaitingSignIn held) {
    std::optional<WaitingSignIn> replaced;  // wiped after the mutex is released
    Account& account = account_of(state);
    std::lock_guard lock(account.waiting_mutex);
    replaced = std::exchange(account.waiting_sign_in, std::move(held));
}

std::optional<CloudSession> waiting_second_factor_session(SharedVault& state) {
    auto held = copy_of(state);
    if (!held) return std::nullopt;
    if (!still_valid(state, *held)) {
        (void)take_out(state, &held->session);
        return std::nullopt;
    }
    return held->session;
}

std::optional<WaitingSignIn> take_waiting_sign_in(SharedVault& state, const CloudSession& sent_for) {
    auto held = take_out(state, &sent_for);
    if (!held || !still_valid(state, *held)) return std::nullopt;
    return held;
}

void drop_waiting_sign_in(SharedVault& state) {
    (void)take_out(state, nullptr);
    Account& account = account_of(state);
    std::optional<PendingChangeSignIn> kept;
    std::lock_guard lock(account.pending_change_mutex);
    kept = std::exchange(account.pending_change, std::nullopt);
}

}  // namespace tolvarium
