#pragma once
// What every team command shares: its own account id, the category key, reading texts out of
// reply rows, filter values, the rows a change returned, and the telemetry of a change.
//
// The client checks no role: the backend's policies decide, and a change they filter to no row
// comes back as an accepted reply with no row in it. Every change therefore asks for the changed
// rows (`Prefer: return=representation`) and fails through require_changed_row when none came,
// so a refusal is never reported as success.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

struct SharedVault;

// GET /auth/v1/user: the token's account id. "No autenticado" when refused, a Server error when
// the body does not read, "No se pudo obtener user_id" when it has no text "id".
CloudResult<std::string> fetch_current_user_id(const BackendClient& client, const std::string& access_token);

// The 32-byte category key from its padded standard Base64 text; Crypto errors: the decoder's
// description, or "enc_key inválida: longitud incorrecta".
CloudResult<std::array<std::uint8_t, 32>> decode_team_key(std::string_view key_text);

// A fresh category key as padded standard Base64 (44 characters).
std::string make_team_key_text();

// The text under `key` of a JSON object, or "" for anything else.
std::string read_json_string(const nlohmann::json& value, std::string_view key);

// An id or address placed into a table filter, percent-encoded so it can add no filter.
std::string filter_value(std::string_view value);

// The header that makes an accepted change answer the rows it changed.
inline const HttpHeader kReturnRows{"Prefer", "return=representation"};

// The stored rows of an accepted reply (its JSON array); a Server error with the reader's text
// when the body is no JSON array.
CloudResult<nlohmann::json> returned_rows(const HttpResponse& accepted);

// The last returned row; `when_empty` as a Server error when the array is empty.
CloudResult<nlohmann::json> last_returned_row(const HttpResponse& accepted, std::string_view when_empty);

// The first changed row of an accepted change; Message error `refusal` when no row came back
// (the policies filtered the change away, or the id matched nothing).
CloudResult<nlohmann::json> require_changed_row(const HttpResponse& accepted, std::string_view refusal);

// A PATCH or DELETE of the rows at `path` (a table path with its filter) that must reach one:
// the first changed row. A refusal is map_backend_error with `action_label`; an accepted reply
// with no row is the Message error `none_changed`.
CloudResult<nlohmann::json> change_rows(const BackendClient& client, const std::string& access_token, HttpMethod method,
                                        const std::string& path, const std::optional<nlohmann::json>& body,
                                        std::string_view action_label, std::string_view none_changed);

// A JSON array reply of a list, or an empty array when it was refused or unreadable.
nlohmann::json list_rows(const HttpResponse& reply);

// The rows a backend's list reply holds: a refusal is map_backend_error with `action_label`, an
// accepted reply that is no JSON array a Server error with the reader's text. A list never
// passes an outage or an error page off as "no rows".
CloudResult<nlohmann::json> read_list_reply(CloudResult<HttpResponse> reply, std::string_view action_label);

// How many rows a list asks for at a time. The backend may answer fewer (its own row cap): a page
// that comes back short is read on from, never taken for the end.
inline constexpr std::size_t kTeamPageSize = 1000;

// Every row at `path` (a table path with its filters, and no order, limit or offset of its own),
// read by key: pages in the order of `id`, each asking for the ids after the last one seen, until
// a page comes back empty. A row inserted or deleted between two pages shifts no page, so no row
// that stays is skipped. Fails as read_list_reply does, on any page, and with a Server error when
// a row carries no text `id` to go on from.
CloudResult<nlohmann::json> fetch_all_rows(const BackendClient& client, const std::string& access_token,
                                           const std::string& path, std::string_view action_label);

// The same for the set a backend function answers (POST /rpc/{function} with `arguments`), whose
// rows carry an `id`.
CloudResult<nlohmann::json> fetch_all_function_rows(const BackendClient& client, const std::string& access_token,
                                                    std::string_view function, const nlohmann::json& arguments,
                                                    std::string_view action_label);

// fetch_all_rows of the rows of `table` in one category (its team_category_id filter).
CloudResult<nlohmann::json> fetch_category_rows(const BackendClient& client, const std::string& access_token,
                                                std::string_view table, std::string_view category_id,
                                                std::string_view action_label);

// Orders rows read by key the way a list shows them: by the time in `time_column` (oldest first,
// or newest first), then by `id` in the same direction; a time that does not read sorts as the
// earliest.
void sort_by_time(nlohmann::json& rows, std::string_view time_column, bool newest_first = false);

// feature_used with `name` (and `extra` properties), taken under the Vault lock.
void track_team_change(SharedVault& state, std::string_view name, nlohmann::json extra = nlohmann::json::object());

}  // namespace tolvarium
