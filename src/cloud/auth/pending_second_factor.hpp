#pragma once
// A sign-in that waits for its second factor. An account with a verified factor must not be
// usable on the master password alone, so a sign-in (password, restored session, OAuth) of such
// an account stops short of the vault: its key and first-step session are held here, outside the
// Vault state, until the factor is verified. Meanwhile the vault holds no key and no session of
// it, so no command, sync pass or refresh can read or write a row of the account.
//
// The waiting sign-in is kept in the vault state's Account (cloud/account/account.hpp).
//
// Invariant: at most one sign-in waits per vault state, and it is dropped (key wiped) as soon as
// the vault's key generation moves on (a lock, a reset, another file opened), at sign-out, or
// when a newer sign-in replaces it. It is completed only by a verified factor.

#include <optional>

#include "cloud/account/waiting_sign_in.hpp"
#include "vault/cloud_session.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// The answer of every command that would act on the account while a sign-in waits for its
// factor: only the factor's challenge and verification go on.
inline constexpr const char* kVerifySecondFactorFirst = "Verifica primero el segundo factor";

// Holds `waiting` for `state`, replacing (and wiping) any earlier one. Take `ticket` under the
// Vault lock; call this without it.
void hold_for_second_factor(SharedVault& state, WaitingSignIn waiting);

// The waiting sign-in's first-step session while it is still valid (the key generation has not
// moved on); a stale one is dropped. Takes the Vault lock itself.
std::optional<CloudSession> waiting_second_factor_session(SharedVault& state);

// Takes the waiting sign-in out when it is still valid and still the one whose session is
// `sent_for` (no other sign-in replaced it meanwhile). Takes the Vault lock itself.
std::optional<WaitingSignIn> take_waiting_sign_in(SharedVault& state, const CloudSession& sent_for);

// Drops (and wipes) the waiting sign-in of `state`, if any, and the session a sign-in kept for
// another device's unfinished change (pending_key_change.hpp). Takes no Vault lock.
void drop_waiting_sign_in(SharedVault& state);

}  // namespace tolvarium
