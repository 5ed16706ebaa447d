#pragma once
// Taking over the account's new key on a device whose file is still under the key it holds: the
// master password was changed on another device while this one stayed unlocked with the old key.

#include "vault/key_change_journal.hpp"
#include "vault/secret_key.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

class Vault;

// Re-encrypts everything from the installed key to `new_key` in one transaction, keeping every
// entry's client time (so edits made here since the last pass still win where they are later),
// moves the journal with `journal` inside the same transaction, and installs `new_key`. Caller
// holds the lock.
// Errors: Locked; WrongPassword when the installed key does not open the verifier; Crypto when an
// entry does not open under the installed key; Db. Nothing changes on any error.
VaultResult<void> adopt_new_account_key(Vault& vault, const SecretKey& new_key, const KeyChangeJournalStep& journal);

}  // namespace tolvarium
