#pragma once
// The recovery-code commands: make eight codes for the master password, give the master password
// back for a code (from this vault file's records, or by e-mail from the account's copy on any
// device), count and clear the codes; and the local clearing that a master-password change calls.
//
// Task commands take the Vault lock only for short steps, never across a key derivation (run
// through `run_blocking`) or a network call.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_result.hpp"
#include "commands/vault_unlock.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// The codes made by recovery_generate and not yet confirmed: setting "recovery_codes_pending",
// {"codes": the codes' JSON sealed under the vault key, "entries": their records' JSON text}.
inline constexpr const char* kPendingRecoveryCodesSetting = "recovery_codes_pending";

// The eight codes, in the order of their records. The typed password is checked against the
// unlocked key with the salt setting (`salt`, or `cloud_enc_salt` with a session); with a session
// this device's key must be the account's current one ("Desbloquea con la contraseña maestra
// actual antes de crear códigos", or the text of with_session or of the read). The codes wait
// (kPendingRecoveryCodesSetting) until recovery_confirm: the earlier codes stay good meanwhile,
// and a lock keeps the new ones to show again (recovery_pending) after the unlock. Errors: "El vault está bloqueado", "Vault sin salt —
// corrupto", "Falta cloud_enc_salt — vuelve a iniciar sesión", the Base64 decoder's message,
// "Contraseña maestra incorrecta", the database error's text, a failed task's description.
CommandResult<std::vector<std::string>> recovery_generate(const std::string& master_password, SharedVault& state,
                                                          const BlockingRunner& run_blocking = run_on_calling_thread);

// What a recovery code gave back once the vault it opened was unlocked: the master password its
// record held, shown to the user so that the next unlock (or a change of the master password)
// does not need another code, and the second factor the sign-in must still verify, as
// vault_restore_session answers it.
struct RecoveredVault {
    std::string master_password;
    std::optional<std::string> factor_id;
};

// {"master_password": text, "factor_id": text or null}
nlohmann::ordered_json to_json(const RecoveredVault& recovered);

// The unlock a recovery leads to, with the recovered master password: none or the factor id to
// verify next when the vault opened, the unlock's error text when it did not.
using RecoveredUnlock =
    std::function<std::expected<std::optional<std::string>, std::string>(SharedVault&, const std::string&)>;

// The interface's own unlock with a master password: the stored account session is restored
// (vault_restore_session); a vault file without a stored account unlocks on its own salt
// (vault_unlock), a wrong password then failing with "Contraseña maestra incorrecta".
std::expected<std::optional<std::string>, std::string> unlock_with_recovered_password(
    SharedVault& state, const std::string& master_password, const BlockingRunner& run_blocking);

// Tests the code against this vault file's records, unlocks the vault with the master password
// the opened record holds (`unlock`, by default unlock_with_recovered_password), and only once the
// vault has opened uses up that record. Works while locked. A code is never used up by a failed
// unlock (a wrong password for this vault, the unlock back-off, an expired session: the unlock's
// own text is the answer) and never opens the vault twice: while one recovery is using a code,
// another use of it is refused.
// Errors: "No hay códigos de recuperación configurados en este dispositivo", "Código de
// recuperación incorrecto" (also when the opened record was removed or is in use meanwhile), the
// unlock's error text (the record kept), the database error's text when the record cannot be
// removed (the vault is then locked again and the password withheld).
CommandResult<RecoveredVault> recovery_unlock(const std::string& code, SharedVault& state,
                                              const BlockingRunner& run_blocking = run_on_calling_thread,
                                              const RecoveredUnlock& unlock = nullptr);

// The master password from the account's record of the code, spent on the backend for the
// trimmed, lower-cased e-mail (once for every device). Errors: "Falta el email", the CloudError
// texts of the request, "Código de recuperación incorrecto" (also for an address without codes or
// without an account), "Código de recuperación ya usado", the retired code's text, the bound's
// "Demasiados intentos con códigos de recuperación. ...".
CommandResult<std::string> recovery_unlock_remote(const std::string& email, const std::string& code,
                                                  const BlockingRunner& run_blocking = run_on_calling_thread);

// For an account's file, first retires the account's codes, and only once it took that deletes
// the records here (the profile's old copy is cleared too, best effort). A retirement that does not
// get through (no session, no token, a first-step session at the factor step, a refusal, no
// answer) deletes nothing and answers "No se pudieron anular los códigos de la cuenta: siguen
// funcionando. {}" with its text. Otherwise errors: the database error's text.
CommandResult<void> recovery_clear(SharedVault& state);

// The person saved the waiting codes. For an account's file the account must store them first,
// under the key epoch of this device's key: until it has, nothing here changes, the old sheet
// stays good and the new codes stay waiting (recovery_pending). Then their records replace the
// earlier ones here. Errors: "El vault está bloqueado", "No hay códigos nuevos por confirmar",
// unreadable codes, "Desbloquea con la contraseña maestra actual antes de crear códigos" (the
// account moved to another key), "No se pudieron guardar los códigos nuevos en la cuenta: los
// anteriores siguen funcionando. {}" with the refusal's text, the database error's text.
CommandResult<void> recovery_confirm(SharedVault& state);

// The codes waiting for confirmation, [] when none. Errors: "El vault está bloqueado", unreadable codes.
CommandResult<std::vector<std::string>> recovery_pending(SharedVault& state);

// {"active": remaining > 0, "remaining", "pending": new codes wait for confirmation, "renew": the
// codes were of an earlier version and void, "retirement_owed": a master-password change still
// owes the account the retirement of the earlier codes}. "remaining" is, for an account's file,
// the account's count as the last pass read it (this file's records until one did), else this
// file's records; a damaged setting counts none.
nlohmann::ordered_json recovery_status(SharedVault& state);

// Deletes the records of the open vault file and any codes waiting for confirmation, ignoring a
// failure (a master-password change).
void clear_local_recovery_codes(SharedVault& state);

}  // namespace tolvarium::commands
