#pragma once
// What an unlock through the stored session does about master-password changes, so that a change
// cut short on this device is finished, and a change made on another device never costs this
// file its entries:
// - this device's own unfinished change (journal stage AccountPending) is finished with the new
//   password right after the unlock and before any pass; until then the previous password is
//   refused even when the backend still accepts it, since installing its key would put a verifier
//   over a file whose entries are under the new key;
// - the previous password, right for this file but no longer the account's, is answered with the
//   request for the new one, its key held aside for that unlock;
// - when the backend accepts a password whose key the file's verifier refuses (the master password
//   was changed elsewhere), the file's entries are brought under the new key before it is used:
//   re-encrypted with the previous key while it is still installed or held aside, else left as stored for the
//   re-keying pass, which replaces each by its remote copy under the new key. An entry that can be
//   brought under neither stays sealed as it is: never overwritten blindly, never uploaded.

#include <cstddef>
#include <string>

#include "cloud/client/backend_client.hpp"
#include "vault/secret_key.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

class Vault;
class SharedVault;

// The answer to the previous password while this device's own change is unfinished.
inline constexpr const char* kPasswordReplacedHere =
    "Esta contraseña ya no abre este dispositivo: la contraseña maestra se cambió aquí. Desbloquea con la nueva "
    "contraseña maestra";

// True while this file's own change still waits for the account. Caller holds the lock.
bool own_change_unfinished(Vault& vault);

// The account's half of this device's change (key check value of `key_check`, then the password
// from `master_password`), then the journal's upload stage. Without the lock; idempotent.
CloudResult<void> finish_own_change(SharedVault& state, const BackendClient& client, const std::string& access_token,
                                    const std::string& user_id, const std::string& email,
                                    const std::string& master_password, const std::string& key_check);

// Without the lock, online, for a key the file's verifier accepted: true when the account's key
// check value names another key (the master password was changed on another device). The key is
// then held aside, for this file only, until the next unlock and for at most five minutes, so that
// the unlock with the new password can re-encrypt the file with it (bring_file_under_key);
// nothing else reads it, and it is wiped when replaced, taken or expired. A check value that cannot be read answers false (the pass
// checks again before it writes).
bool key_replaced_elsewhere(SharedVault& state, const BackendClient& client, const std::string& access_token,
                            const std::string& user_id, const SecretKey& key);

// Wipes a key held aside by key_replaced_elsewhere: a lock or a sign-out ends what it was kept for.
void forget_held_previous_key();

// Caller holds the lock, before installing `new_key` that only the backend accepted. Answers how
// many entries still do not open under `new_key` (left for the re-keying pass, which the journal's
// upload stage asks for whenever one is left).
VaultResult<std::size_t> bring_file_under_key(Vault& vault, const SecretKey& new_key);

}  // namespace tolvarium
