#pragma once
// The backend requests of the send commands. A refusal is map_table_error with the action's
// label; a list that cannot be read is an error, never "no sends".

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// The stored row of a new send; Server errors "Sin respuesta al crear send" for a reply with no
// row and "Send sin id" for a row without a text id.
CloudResult<nlohmann::json> store_send(const BackendApi& backend, const std::string& access_token,
                                       const nlohmann::json& row);

// The account's sends, newest first.
CloudResult<nlohmann::json> read_sends(const BackendApi& backend, const std::string& access_token);

// Message error "No se pudo borrar el send: no existe o ya fue borrado" when no row went.
CloudResult<void> remove_send(const BackendApi& backend, const std::string& access_token, const std::string& send_id);

}  // namespace tolvarium
