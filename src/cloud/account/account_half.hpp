#pragma once
// The account's half of a master-password change, the one used both by the change itself and by
// the unlock that finishes a change cut short, so the two can never differ:
//   1. publish_key_epoch: the account's key moves to the new key's epoch by compare-and-swap,
//      with the previous key sealed under the new one. It comes first, before anything else of
//      the account is touched: a second change racing this one loses here and changes nothing.
//   2. finish_account_half: the account password follows, salted with the address the backend
//      holds (read first; refused when it cannot be read), and the journal moves on
//      (KeyChangeEvent::AccountFollowed). Only while the account's key is still this one: a
//      device whose change was overtaken never sets the password over another device's key.
// Both are idempotent: finishing again after a lost reply or a kill is safe.
//
// Without the Vault lock: each makes network calls and takes the lock only to move the journal.

#include <string>

#include "cloud/auth/password_change_cloud.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

class SharedVault;

// Step 1. Errors: kKeyJustChangedElsewhere when the account is not at `old_key` (nor already at
// `new_key`); the failure of reading or swapping the account's key otherwise.
CloudResult<void> publish_key_epoch(PasswordChangeCloud& cloud, const std::string& access_token,
                                    const std::string& user_id, const SecretKey& old_key, const SecretKey& new_key);

// Step 2 for the key whose check value is `key_check`. Errors: kKeyJustChangedElsewhere when the
// account's key is another one; the failure of reading the key or the address, or of setting
// the password (unless the backend already takes it).
CloudResult<void> finish_account_half(SharedVault& state, PasswordChangeCloud& cloud, const std::string& access_token,
                                      const std::string& user_id, const std::string& key_check,
                                      const std::string& new_master_password);

}  // namespace tolvarium
