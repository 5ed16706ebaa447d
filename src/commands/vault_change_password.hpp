#pragma once
// vault_change_password: replaces the master password.
//
// A task command: the Vault lock is taken only for the mode check, the copies from the session,
// the re-encryption, the deletion of the recovery codes and the telemetry call, never across a
// network call. Without a cloud session (local mode) every entry and history row is re-encrypted
// under a key from the new password and a new salt; with one (cloud mode) a right old password
// first runs a sync pass, so that rows other devices uploaded under the old key are local and
// re-encrypted too (a pass that could not pull stops the change, old key kept everywhere); then,
// once no pass runs, everything is re-encrypted under the account's salt together with a journal
// record that the account must still follow (key_change_journal.hpp); then the account's key check
// value and backend password follow, and the pass after the change brings every remote row under
// the new key. A change cut short anywhere is finished at the next unlock with the new password.
// Either way the recovery codes, which wrap the old password, are deleted afterwards.

#include <optional>
#include <string>

#include "cloud/auth/password_change_cloud.hpp"
#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// null on success (or the notice below); the new key is installed whether or not the vault was unlocked before.
// The old password is checked under the unlock back-off (unlock_backoff.hpp): refused while
// unlocking is blocked, a wrong old password counts as a failed unlock (only an unlock lowers the
// count).
// Errors:
// - the back-off's "Demasiados intentos fallidos. Espera {}s ..." (nothing changed);
// - the text of with_session (cloud mode, before anything changed);
// - "No hay sesión cloud activa" when the session went away after the mode check;
// - "No se pudo sincronizar antes del cambio: {}. La contraseña maestra no ha cambiado." when the
//   pass before the change failed (its status text; nothing changed);
// - the VaultError texts of the re-encryption: "Contraseña maestra incorrecta",
//   "Vault no inicializado", "Modo cloud: usa change_master_password_cloud.",
//   "Error de cifrado: {}", "Error de base de datos: {}" (nothing changed);
// - "Vault re-cifrado, pero error al actualizar contraseña en Supabase: {}" (cloud mode, the key
//   check value or the password refused or not answered): the vault is already re-encrypted under
//   the new key and only the new password opens it; the journal keeps the account's half for the
//   next unlock; recovery codes kept, no sync after the change, no telemetry.
// After a successful account update the sync pass never changes the answer. The account's
// recovery codes are retired: when that fails the change still succeeds, answering the text
// "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron
// anular en la cuenta; se volverá a intentar en la próxima sincronización. {}" instead of null, and
// the retirement is owed (kRecoveryRetirementOwedSetting) until a pass gets it through. Only cloud
// mode syncs and sends telemetry ("feature_used", name "master_password_changed").
CommandResult<std::optional<std::string>> vault_change_password(const std::string& old_password, const std::string& new_password,
                                          SharedVault& state, PasswordChangeCloud& cloud);

}  // namespace tolvarium::commands
