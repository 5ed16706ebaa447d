#pragma once
// Discord linking commands: the linking address, the link as the backend holds it, and its
// removal. Task commands without arguments; no vault key, no telemetry, no access log; the
// Vault lock only inside with_session and to copy the account id.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// The address the worker gives (see request_discord_start for its errors).
CommandResult<std::string> cloud_discord_start(SharedVault& state);

// {"linked", "discord_user_id", "discord_username"} from the first `discord_links` row the token
// may read. Errors: the session's and transport texts, map_backend_error with "leer vinculación
// Discord"; an accepted reply that does not read is "not linked".
CommandResult<nlohmann::ordered_json> cloud_discord_status(SharedVault& state);

// Removes the account's link. Errors: the session's texts, the transport texts,
// map_backend_error with "desvincular Discord", and "No hay ninguna cuenta de Discord vinculada"
// when the backend accepted the deletion but no row went.
CommandResult<void> cloud_discord_unlink(SharedVault& state);

}  // namespace tolvarium::commands
