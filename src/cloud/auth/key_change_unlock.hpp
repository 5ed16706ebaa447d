#pragma once
// What an unlock through the stored session does about master-password changes, so that a change
// cut short on this device is finished, and a change made on another device never costs this
// file its entries:
// - this device's own unfinished change (journal stage AccountPending) is finished with the new
//   password right after the unlock and before any pass; until then the previous password is
//   refused even when the backend still accepts it, since installing its key would put a verifier
//   over a file whose entries are under the new key;
// - the previous password, right for this file but no longer the account's, is answered with the
//   request for the new one, its key held aside for that unlock (opening_sequence.hpp);
// - when the backend accepts a password whose key the file's verifier refuses (the master password
//   was changed elsewhere), the file's entries are brought under the new key before it is used:
//   re-encrypted with the previous key while it is still installed or held aside, else left as stored for the
//   re-keying pass, which replaces each by its remote copy under the new key. An entry that can be
//   brought under neither stays sealed as it is: never overwritten blindly, never uploaded.

#include <cstddef>
#include <string>
#include <vector>

#include "cloud/account/held_previous_key.hpp"
#include "cloud/client/backend_api.hpp"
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

// Caller holds the lock of `state` (whose Vault `vault` is), before installing `new_key` that the
// file's verifier refused but the account took. The file is re-encrypted from the key it is under: the installed one, one held
// aside, or one of `older_keys` (the account's older keys, opened from `new_key` through the key
// chain, key_chain.hpp). Answers how many entries still do not open under `new_key` (left for the
// re-keying pass, which the journal's upload stage asks for whenever one is left).
VaultResult<std::size_t> bring_file_under_key(SharedVault& state, Vault& vault, const SecretKey& new_key,
                                              const std::vector<SecretKey>& older_keys = {});

}  // namespace tolvarium
