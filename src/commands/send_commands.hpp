#pragma once
// Sends: share links for one password and a note. The payload is encrypted under a fresh 32-byte
// key that exists only in memory and in the returned link's fragment; the backend keeps the
// ciphertext in `password_sends`, and its share page enforces expiry and view limit.
//
// Task commands; the Vault lock is taken only for short steps, never across a request.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// {"url", "id", "expires_at"}. Lifetime and views below 2 count as 1. Errors: the text of
// with_session; "No hay sesión cloud activa" without setting `cloud_user_id`; "La duración del
// send es demasiado larga"; "Error de cifrado: {}"; the transport texts; map_backend_error with
// "crear send"; the Server errors for an unreadable reply, "Sin respuesta al crear send" (no row
// came back) and "Send sin id".
CommandResult<nlohmann::ordered_json> cloud_send_create(const std::string& name, const std::string& password,
                                                        const std::string& note, std::int64_t expires_in_hours,
                                                        std::int64_t max_views, SharedVault& state);

// The account's sends, newest first. A refused or unreadable reply is an empty list; only the
// session and transport failures are errors.
CommandResult<nlohmann::ordered_json> cloud_send_list(SharedVault& state);

// Deletes one send (its id percent-encoded into the filter). A deletion the backend accepted but
// applied to no row fails with "No se pudo borrar el send: no existe o ya fue borrado".
CommandResult<void> cloud_send_delete(const std::string& send_id, SharedVault& state);

}  // namespace tolvarium::commands
