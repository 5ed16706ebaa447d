#pragma once
// The account's key held aside: the previous key of a file whose account moved to a newer one,
// given right by the user at an unlock that was then refused for that reason, kept only for the
// unlock with the new password that should follow at once. The key chain (key_chain.hpp) makes
// it unneeded whenever the account's chain reaches the file's key; it stays for an account whose
// chain was cut (a reset).
//
// One slot per vault state (its Account's held_key), for at most five minutes.
// Lock: the Account's held_key_mutex, taken by each call alone; never held across any other lock.
// The key is wiped when replaced, taken, expired or forgotten.

#include <optional>
#include <string>

#include "vault/secret_key.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// Holds `key` for the file at `file`, replacing what was held.
void hold_previous_key(SharedVault& state, const std::string& file, const SecretKey& key);

// The key held for `file`, if any and not expired; the slot is empty afterwards either way.
std::optional<SecretKey> take_previous_key(SharedVault& state, const std::string& file);

// Empties the slot: a lock or a sign-out ends what it was kept for.
void forget_held_previous_key(SharedVault& state);

}  // namespace tolvarium
