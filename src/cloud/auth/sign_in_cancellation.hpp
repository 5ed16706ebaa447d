#pragma once
// Whether a sign-in that began a while ago may still open its account. A lock, a sign-out or a
// reset that answered while the sign-in talked to the backend must stay what it was, so the
// sign-in must not activate afterwards. Another sign-in (or unlock) that finished meanwhile is no
// such answer: two sign-ins to two accounts at once both complete, the later one winning.
//
// The vault's key generation moves on every lock, reset, file switch and key install. Unlocks
// record the moves they make (record_unlock_move); a sign-in is still wanted when every move
// since it began is one of those.

#include <string_view>

#include "vault/vault.hpp"

namespace tolvarium {

inline constexpr std::string_view kSignInCancelled =
    "Inicio de sesión cancelado: el vault se bloqueó o se cerró la sesión mientras tanto.";

// Taken under the Vault lock when a sign-in begins.
struct SignInStart {
    const Vault* vault = nullptr;
    KeyTicket ticket;
};
SignInStart begin_sign_in(const Vault& vault);

// An unlock (activation, restore) moved the key generation from `before` to the current one of
// `vault` (the Vault of `state`), under the same holding of the Vault lock. The moves are kept
// in the Account of `state`.
void record_unlock_move(SharedVault& state, const Vault& vault, KeyTicket before);

// Under the Vault lock (`vault` is that of `state`): no lock, sign-out or reset came in since
// `start`.
bool sign_in_still_wanted(SharedVault& state, const Vault& vault, const SignInStart& start);

}  // namespace tolvarium
