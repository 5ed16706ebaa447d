#pragma once
// A sign-in that waits for its second factor. An account with a verified factor must not be
// usable on the master password alone, so a sign-in (password, restored session, OAuth) of such
// an account stops short of the vault: its key and first-step session are held here, outside the
// Vault state, until the factor is verified. Meanwhile the vault holds no key and no session of
// it, so no command, sync pass or refresh can read or write a row of the account.
//
// Invariant: at most one sign-in waits per vault state, and it is dropped (key wiped) as soon as
// the vault's key generation moves on (a lock, a reset, another file opened), at sign-out, or
// when a newer sign-in replaces it. It is completed only by a verified factor.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "vault/cloud_session.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// The answer of every command that would act on the account while a sign-in waits for its
// factor: only the factor's challenge and verification go on.
inline constexpr const char* kVerifySecondFactorFirst = "Verifica primero el segundo factor";

// Installs what the waiting sign-in derived, given the session that passed the factor (its
// access token is of assurance level 2; its refresh token the one the verification issued).
// The key it installs lives in the function; destroying it wipes the key.
using SecondFactorCompletion = std::function<std::expected<void, std::string>(SharedVault&, const CloudSession& verified)>;

struct WaitingSignIn {
    CloudSession session;  // first-step session: its token serves the challenge and the verification
    KeyTicket ticket;      // the vault's key generation when the sign-in stopped here
    SecondFactorCompletion complete;
};

// Holds `waiting` for `state`, replacing (and wiping) any earlier one. Take `ticket` under the
// Vault lock; call this without it.
void hold_for_second_factor(SharedVault& state, WaitingSignIn waiting);

// The waiting sign-in's first-step session while it is still valid (the key generation has not
// moved on); a stale one is dropped. Takes the Vault lock itself.
std::optional<CloudSession> waiting_second_factor_session(SharedVault& state);

// Takes the waiting sign-in out when it is still valid and still the one whose session is
// `sent_for` (no other sign-in replaced it meanwhile). Takes the Vault lock itself.
std::optional<WaitingSignIn> take_waiting_sign_in(SharedVault& state, const CloudSession& sent_for);

// Drops (and wipes) the waiting sign-in of `state`, if any. Takes no Vault lock.
void drop_waiting_sign_in(SharedVault& state);

}  // namespace tolvarium
