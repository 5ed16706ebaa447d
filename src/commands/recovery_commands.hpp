#pragma once
// The recovery-code commands: make eight codes for the master password, give the master password
// back for a code (from this vault file's records, or by e-mail from the account's copy on any
// device), count and clear the codes; and the local clearing that a master-password change calls.
//
// Task commands take the Vault lock only for short steps, never across a key derivation (run
// through `run_blocking`) or a network call.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_result.hpp"
#include "commands/vault_unlock.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// The eight codes, in the order of their records. The typed password is checked against the
// unlocked key with the salt setting (`salt`, or `cloud_enc_salt` with a session). The records
// replace the earlier ones; with a session they are also copied to the account's profile, best
// effort (a failure is only logged). Errors: "El vault está bloqueado", "Vault sin salt —
// corrupto", "Falta cloud_enc_salt — vuelve a iniciar sesión", the Base64 decoder's message,
// "Contraseña maestra incorrecta", the database error's text, a failed task's description.
CommandResult<std::vector<std::string>> recovery_generate(const std::string& master_password, SharedVault& state,
                                                          const BlockingRunner& run_blocking = run_on_calling_thread);

// The master password held by the record the code opens; that record is then used up. Works
// while locked. Errors: "No hay códigos de recuperación configurados en este dispositivo",
// "Código de recuperación incorrecto" (also when the opened record was removed meanwhile), the
// database error's text (password withheld, records unchanged).
CommandResult<std::string> recovery_unlock(const std::string& code, SharedVault& state,
                                           const BlockingRunner& run_blocking = run_on_calling_thread);

// The master password from the account's copy, fetched by the trimmed, lower-cased e-mail;
// stores and uses up nothing. Errors: "Falta el email", the CloudError texts of the fetch,
// "No hay códigos de recuperación para este email", "Código de recuperación incorrecto".
CommandResult<std::string> recovery_unlock_remote(const std::string& email, const std::string& code,
                                                  const BlockingRunner& run_blocking = run_on_calling_thread);

// Deletes the records, then with a session clears the account's copy (a failed clearing is only
// logged). Errors: the database error's text; with a session whose token cannot be had, the text
// of with_session (the local records are already gone).
CommandResult<void> recovery_clear(SharedVault& state);

// {"active": records > 0, "remaining": records}; a damaged setting counts none.
nlohmann::ordered_json recovery_status(SharedVault& state);

// Deletes the records of the open vault file, ignoring a failure (a master-password change).
void clear_local_recovery_codes(SharedVault& state);

}  // namespace tolvarium::commands
