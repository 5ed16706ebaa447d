#pragma once
// Discord linking as the program sees it: the worker hands out the address where the user's
// browser starts the linking, the linking service writes the `discord_links` row, and the
// program only reads and deletes it.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/client/backend_api.hpp"
#include "support/http/http_client.hpp"
#include "vault/cloud_error.hpp"

namespace tolvarium {

// POST {worker}/discord-oauth-start with only `Authorization: Bearer {token}` and no body, 30 s
// time-out (a hung worker must not hold the command for ever). A 2xx JSON object's text `url`
// as it stands; Server errors: the reader's text for a body that is no JSON, "Respuesta sin
// URL", the refusal's text `error`, or "Error desconocido".
CloudResult<std::string> request_discord_start(const std::string& access_token);

// {"linked", "discord_user_id", "discord_username"} from an accepted status reply: the first row
// when the body is an array of rows that all hold both texts; otherwise not linked, both null. A
// body that is no JSON array is the reader's error: it says nothing about a link.
std::expected<nlohmann::ordered_json, std::string> discord_status_from_rows(const std::string& body);

// The account's link status (discord_status_from_rows of the accepted reply); a refusal is
// map_backend_error with "leer vinculación Discord".
CloudResult<nlohmann::ordered_json> read_discord_status(const BackendApi& backend, const std::string& access_token);

// Deletes the account's link; Message error "No hay ninguna cuenta de Discord vinculada" when
// there was none, map_backend_error with "desvincular Discord" for a refusal.
CloudResult<void> unlink_discord(const BackendApi& backend, const std::string& access_token,
                                 const std::string& user_id);

}  // namespace tolvarium
