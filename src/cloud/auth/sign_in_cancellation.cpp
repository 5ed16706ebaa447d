#include "cloud/auth/sign_in_cancellation.hpp"

#include <cstdint>
#include <map>
#include <mutex>

namespace tolvarium {
namespace {

// Per vault state: generation before an unlock -> generation after it. Only the newest moves
// matter (a sign-in lasts seconds), so the oldest are let go.
constexpr std::size_t kMovesKept = 256;

struct Moves {
    std::mutex mutex;
    std::map<const Vault*, std::map<std::uint64_t, std::uint64_t>> by_vault;
};

Moves& moves() {
    static Moves kept;
    return kept;
}

}  // namespace

SignInStart begin_sign_in(const Vault& vault) { return SignInStart{&vault, vault.key_ticket()}; }

void record_unlock_move(const Vault& vault, KeyTicket before) {
    const std::uint64_t after = vault.key_ticket().generation;
    if (after == before.generation) return;
    std::lock_guard lock(moves().mutex);
    auto& of_vault = moves().by_vault[&vault];
    of_vault[before.generation] = after;
    while (of_vault.size() > kMovesKept) of_vault.erase(of_vault.begin());
}

bool sign_in_still_wanted(const Vault& vault, const SignInStart& start) {
    if (start.vault != &vault) return false;
    const std::uint64_t now = vault.key_ticket().generation;
    std::uint64_t at = start.ticket.generation;
    std::lock_guard lock(moves().mutex);
    const auto& of_vault = moves().by_vault[&vault];
    while (at != now) {
        auto next = of_vault.find(at);
        if (next == of_vault.end() || next->second <= at) return false;
        at = next->second;
    }
    return true;
}

}  // namespace tolvarium
