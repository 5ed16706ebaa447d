#pragma once
// The key checks a sync pass makes before it writes anything, remote or local, so that every
// write of ciphertext happens under the vault's current key:
// - the key the pass was given must still open the file's verifier: a master-password change
//   that ran while the pass waited for its turn leaves a pass that ends without writing;
// - a change whose account half is still to follow (key_change_journal.hpp) lets no pass run;
// - the key must be the account's current key, by the account's key check value
//   (account_key_check.hpp; an account without one gets this key's). A device whose key is stale
//   writes nothing more under it and is told that the master password was changed elsewhere.
// After a change (journal stage UploadPending) the pass runs "re-keying": whichever copy of an
// entry opens under the key replaces the one that does not, whatever the times, and the stage is
// cleared by a pass that ended without a failed entry.
//
// Called by sync_with_cloud under the pass lock, on the pass's own connection.

#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

// The pass's error when the master password was changed on another device.
inline constexpr const char* kKeyChangedElsewhere =
    "La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra";
// When this device's own change still has to reach the account.
inline constexpr const char* kKeyChangeUnfinished =
    "El cambio de contraseña maestra no ha terminado: desbloquea con la nueva contraseña maestra para completarlo";
// When the key changed while the pass waited for its turn.
inline constexpr const char* kKeyReplacedMeanwhile =
    "La clave del vault cambió antes de sincronizar: no se ha escrito nada";

struct PassKeyGate {
    bool rekeying = false;
};

// Whether the pass may run, and how. Errors (CloudError::message): the three texts above; or the
// failure of reading or adopting the account's key check value (the pass then writes nothing).
CloudResult<PassKeyGate> open_pass_key_gate(Connection& conn, const BackendApi& backend, const SecretKey& key,
                                            const std::string& user_id, const std::string& access_token);

// At the end of a pass that did not fail: a re-keying pass without any failed entry clears the
// journal's stage.
void close_pass_key_gate(Connection& conn, const PassKeyGate& gate, const SyncStats& stats);

// A remote row opens when every secret field decrypts under the cipher's key (the re-keying
// rule); a local entry when its stored fields do (the unlock counts those that do not).
bool remote_row_opens(const CloudEntry& row, FieldCipher& cipher);
bool local_entry_opens(const Entry& entry, FieldCipher& cipher);

}  // namespace tolvarium
