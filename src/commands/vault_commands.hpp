#pragma once
// Commands on the vault as a whole: lock, local set-up and reset, two status questions, the
// access log and single settings. Each body holds the Vault lock for its whole run.
//
// None of them needs the vault to be unlocked, sends telemetry or writes the access log.
// vault_setup and vault_reset answer a VaultError's text; get_access_log, clear_access_log and
// vault_set_setting answer the database layer's own text, without the "Error de base de datos: "
// prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// Wipes and drops the key and drops the cloud session. Settings, sync status and the unlock
// back-off stay as they are.
void vault_lock(SharedVault& state);

// New salt, key and verifier for a vault without an account; leaves it unlocked.
// "El vault ya está inicializado" when both salt and verifier exist.
CommandResult<void> vault_setup(const std::string& password, SharedVault& state);

// Deletes every entry and setting and locks the vault; needs no password.
CommandResult<void> vault_reset(SharedVault& state);

bool vault_is_locked(SharedVault& state);

// True when both settings salt and verifier exist, whatever their values.
bool vault_is_initialized(SharedVault& state);

// Newest first, at most `limit` rows (200 when absent; negative: every row).
CommandResult<std::vector<AccessLogEntry>> get_access_log(std::optional<std::int64_t> limit, SharedVault& state);

CommandResult<void> clear_access_log(SharedVault& state);

// The stored value, or absent. Keys that hold secrets (cloud_refresh_token, extension_token,
// recovery_codes_json) are refused with "El ajuste {} es confidencial y no se puede leer".
CommandResult<std::optional<std::string>> vault_get_setting(const std::string& key, SharedVault& state);

// Adds or replaces the setting. Keys that hold secrets or the vault's integrity (salt, verifier,
// cloud_enc_salt, cloud_refresh_token, cloud_user_id, extension_token, recovery_codes_json) are
// refused with "El ajuste {} está protegido y no se puede modificar".
CommandResult<void> vault_set_setting(const std::string& key, const std::string& value, SharedVault& state);

}  // namespace tolvarium::commands
