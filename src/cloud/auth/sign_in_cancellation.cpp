#include "cloud/auth/sign_in_cancellation.hpp"

#include <cstdint>
#include <mutex>

#include "cloud/account/account.hpp"

namespace tolvarium {
namespace {

// Only the newest moves matter (a sign-in lasts seconds), so the oldest are let go.
constexpr std::size_t kMovesKept = 256;

}  // namespace

SignInStart begin_sign_in(const Vault& vault) { return SignInStart{&vault, vault.key_ticket()}; }

void record_unlock_move(SharedVault& state, const Vault& vault, KeyTicket before) {
    const std::uint64_t after = vault.key_ticket().generation;
    if (after == before.generation) return;
    Account& account = account_of(state);
    std::lock_guard lock(account.moves_mutex);
    account.unlock_moves[before.generation] = after;
    while (account.unlock_moves.size() > kMovesKept) account.unlock_moves.erase(account.unlock_moves.begin());
}

bool sign_in_still_wanted(SharedVault& state, const Vault& vault, const SignInStart& start) {
    if (start.vault != &vault) return false;
    const std::uint64_t now = vault.key_ticket().generation;
    std::uint64_t at = start.ticket.generation;
    Account& account = account_of(state);
    std::lock_guard lock(account.moves_mutex);
    while (at != now) {
        auto next = account.unlock_moves.find(at);
        if (next == account.unlock_moves.end() || next->second <= at) return false;
        at = next->second;
    }
    return true;
}

}  // namespace tolvarium
